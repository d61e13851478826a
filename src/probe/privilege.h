// The program's one privilege: CAP_NET_RAW, for the raw ICMP socket of the echo probe where the
// kernel refuses the unprivileged ping socket. The ODBC driver manager loads whatever library the
// calling user's odbc.ini names, so the capability must be gone long before that: it waits in the
// permitted set only, is effective only around the one socket() call that needs it, and is given
// up for good as soon as the echo socket is open. The program is single-threaded, and capability
// sets belong to a thread: every change here applies to the calling (only) thread.
#pragma once

namespace ps {

// At start: keeps at most CAP_NET_RAW, and that in the permitted set only; the effective,
// inheritable and ambient sets end up empty. From then on GiveUpPrivileges() takes effect.
// Ends the process with 99 when the kernel refuses.
void KeepOnlyEchoPrivilege();

// socket(domain, type, protocol), with CAP_NET_RAW effective for that one call when the thread
// holds it in its permitted set; the effective set is as it was afterwards. Returns the
// descriptor, or -1 with errno set by socket().
int OpenSocketWithNetRaw(int domain, int type, int protocol);

// Gives up every capability, permitted ones included, for the rest of the process. Acts only once
// KeepOnlyEchoPrivilege() has run, as the program does at start; a caller that never limited its
// rights (a test harness running as root) keeps them. Ends the process with 99 when the kernel
// refuses.
void GiveUpPrivileges();

}  // namespace ps
