# Lets the installed program open a raw ICMP socket for its echo probe where ping sockets are
# refused, without running as root. The capability is granted as permitted only (+p, never +ep):
# the program raises it for that one socket() call and gives it up for good right after.
# Included by the top-level CMakeLists.txt after the rule that installs the program, because the
# capability is an attribute of the installed file and must be set after the file is copied.
install(CODE "set(_ps_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
  if(IS_ABSOLUTE "${_ps_bindir}")
    set(_ps_program "$ENV{DESTDIR}${_ps_bindir}/portalshuttle")
  else()
    set(_ps_program "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_ps_bindir}/portalshuttle")
  endif()
  find_program(_ps_setcap setcap PATHS /usr/sbin /sbin NO_CACHE)
  if(NOT _ps_setcap)
    message(STATUS "setcap not found: ${_ps_program} gets no cap_net_raw; "
                   "non-root users need net.ipv4.ping_group_range to cover their group "
                   "for the echo probe (see docs/probe.md)")
  else()
    execute_process(COMMAND "${_ps_setcap}" cap_net_raw+p "${_ps_program}"
                    RESULT_VARIABLE _ps_result ERROR_VARIABLE _ps_error)
    if(_ps_result EQUAL 0)
      message(STATUS "Granted cap_net_raw+p to ${_ps_program}")
    else()
      string(STRIP "${_ps_error}" _ps_error)
      message(WARNING "setcap cap_net_raw+p ${_ps_program} failed (${_ps_error}); "
                      "run it as root, or open net.ipv4.ping_group_range (see docs/probe.md)")
    endif()
  endif()
]])
