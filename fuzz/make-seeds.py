#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/.

The fuzz targets read their inputs with libFuzzer's FuzzedDataProvider: strings come from the
front (a string ends at a backslash followed by any other byte; a doubled backslash is one), the
numbers and switches from the back, last byte first.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def crc16(data: bytes) -> int:
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def upload_reply(body: bytes, declared=None, crc=None) -> bytes:
    declared = len(body) if declared is None else declared
    crc = "%04X" % crc16(body) if crc is None else crc
    return b"200 BEGIN %d\r\n" % declared + body + b"250 END " + crc.encode() + b"\r\n"


def strings(*texts: bytes) -> bytes:
    return b"".join(t.replace(b"\\", b"\\\\") + b"\\|" for t in texts)


# What comes before a chunk, as the session target reads it: 0 nothing, 1 4.999 s of silence,
# 2 5 s, 3 59.999 s, 4 60 s, from 5 to 254 that many times 0.3 s; 255 a receive that runs out of
# memory.
NO_PAUSE, GREETING_EDGE, GREETING_LIMIT, REPLY_EDGE, REPLY_LIMIT = range(5)
OUT_OF_MEMORY = 255


def session(chunks, download, delete=False, debug=False, stalls=False, write_limit=0, source=4,
            closes=True):
    """chunks: the terminal's replies in order, each bytes or (what comes before it, bytes)."""
    chunks = [c if isinstance(c, tuple) else (NO_PAUSE, c) for c in chunks]
    taken = [download, delete, debug, stalls, write_limit // 256, write_limit % 256, source, closes]
    taken += [silence for silence, _ in chunks]
    return strings(*(text for _, text in chunks)) + bytes(reversed(taken))


def write(target: str, name: str, data: bytes) -> None:
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


LOGIN = [b"200 ready\r\n", b"331 user ok\r\n", b"230 logged in\r\n"]
BODY = bytes((i * 131 + 7) % 255 + 1 for i in range(700)) + b"\r\n"
GOOD = upload_reply(BODY)

write("session_replies", "upload-delete", session(LOGIN + [GOOD[:300], GOOD[300:], b"200 ok\r\n"],
                                                  download=False, delete=True))
write("session_replies", "upload-keep", session(LOGIN + [GOOD], download=False, debug=True))
write("session_replies", "upload-bad-crc",
      session(LOGIN + [upload_reply(BODY, crc="0000")], download=False, delete=True))
write("session_replies", "upload-short",
      session(LOGIN + [upload_reply(BODY, declared=len(BODY) + 1)], download=False, delete=True))
write("session_replies", "download", session(LOGIN + [b"200 begin\r\n", b"250 END done\r\n"],
                                             download=True, debug=True))
write("session_replies", "download-paced",
      session(LOGIN + [b"200 begin\r\n", (40, b"250 END done\r\n")], download=True, stalls=True,
              write_limit=100, source=3))
write("session_replies", "wrong-code", session([b"200 ready\r\n", b"530 denied\r\n"], download=True))
write("session_replies", "greeting-late", session([(GREETING_LIMIT, b"200 ready\r\n")], download=True))
write("session_replies", "silent-after-login",
      session([(GREETING_EDGE, b"200 ready\r\n"), (REPLY_EDGE, b"331 user ok\r\n"),
               b"230 logged in\r\n"], download=False, closes=False))
write("session_replies", "upload-with-pauses",
      session(LOGIN + [GOOD[:20], (REPLY_EDGE, GOOD[20:400]), GOOD[400:]], download=False))
write("session_replies", "upload-out-of-memory",
      session(LOGIN + [GOOD[:300], (OUT_OF_MEMORY, GOOD[300:])], download=False, delete=True))
write("session_replies", "upload-body-late",
      session(LOGIN + [GOOD[:300], (REPLY_LIMIT, GOOD[300:])], download=False, delete=True))

# Inputs that once found a fault, in the target's present input format.
write("session_replies", "found-huge-declared-length",
      session([b"200 e", b"331k", b"2301 g\n", b"200\xe7BEGIN 11001000351\r\n"], download=False,
              stalls=True, write_limit=374, source=3))
write("session_replies", "found-refused-command-line",
      session(LOGIN + [b"200 BEGIN 702\r\n" + BODY[:72] + b"200 ready\r\n",
                       b"331 us\x05\x88\x0c\x8f\x13"],
              download=True, stalls=True, write_limit=552, source=0))

write("upload_check", "good", GOOD)
write("upload_check", "good-empty", upload_reply(b""))
write("upload_check", "bad-crc", upload_reply(BODY, crc="ABCD"))
write("upload_check", "bad-length", upload_reply(BODY, declared=3))
write("upload_check", "zero-byte", upload_reply(b"ab\0cd"))
write("upload_check", "no-begin", b"200 OK 5\r\nhello250 END 0000\r\n")

SETTINGS = (b"S;Datenbank;\r\n3;Alias;JOURNAL\r\nS;Datenbank;\r\n11;Dialekt;SQLITE\r\n"
            b"S;Datenbank;\r\n5;Benutzer;journal\r\nS;Datenbank;\r\n6;Passwort;geheim\r\n")
for number in (3, 5, 6, 11):
    write("settings_reader", "lookup-%d" % number, strings(b"", b"") + SETTINGS + bytes([number + 2]))
write("settings_reader", "by-section", strings(b"Datenbank", b"") + SETTINGS + bytes([0]))
write("settings_reader", "long-lines", strings(b"", b"Alias") + b"S;" + b"x" * 300 + b";\n3;Alias;"
      + b"y" * 500 + b"\n" + bytes([5]))


def command_line(args, settings=True):
    # Local time bytes: year, month, day, hour, minute, second (each consumed from the back).
    tail = bytes([len(args), settings, 30, 15, 10, 11, 5, 0, 56])
    return strings(*args) + tail


write("command_line", "download", command_line([b"DNL", b"127.0.0.1", b"Leser.dta", b"Leser.dta"]))
write("command_line", "download-debug",
      command_line([b"dnl", b"terminal", b"Leser.dta", b"nord/Leser.dta", b"x", b"/d"]))
write("command_line", "download-missing",
      command_line([b"DNL", b"127.0.0.1", b"fehlt.dta", b"fehlt.dta"]))
write("command_line", "upload",
      command_line([b"UPL", b"127.0.0.1", b"Leser.dta", b"Leser.dta", b"1", b"/D"]))
write("command_line", "usage", command_line([b"UPL", b"127.0.0.1"], settings=False))


def utf16(text: str) -> bytes:
    return text.encode("utf-16-le", "surrogatepass")


# Journal texts as UTF-16 code units (terminal, times, statuses); the numbers and switches at the
# back ask for three terminals, each with both last runs, a failure and a strip.
HOSTILE = [utf16("kasse-<b>1</b>"), utf16("2026-01-01 10:00:00.123"),
           utf16('250 "ok" & \'fine\''), utf16("2026-01-01 10:05:00"),
           utf16("500 x\x1b[2K\r\nDatei \u0085gespeichert"), utf16("\ud800 lone"),
           utf16("</td></tr><script>alert(1)</script>"), utf16("\u20ac \u00e4 \U0001F600")]
write("report_page", "hostile-texts", strings(*HOSTILE) + bytes([1, 3, 1, 1, 1, 2] * 12))
write("report_page", "empty-fleet", bytes([0, 0, 24]))
