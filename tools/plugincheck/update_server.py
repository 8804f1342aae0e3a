#!/usr/bin/env python3
"""A stand-in for the update endpoint on 127.0.0.1, for the Windows check.

    update_server.py ANSWER PORT_FILE LOG_FILE [SECONDS]

ANSWER is a status code sent to every request ("202"), a status code after that
many redirects ("202/5": five redirects, then 202), or "silent" (accepts, reads
the request and never answers). The server writes its port to PORT_FILE once it
listens, appends each request's path to LOG_FILE, answers at most 20 requests and
stops by itself after SECONDS (default 60)."""
import os
import socket
import sys
import time

MAX_REQUESTS = 20


def status_line(status):
    reasons = {200: "OK", 202: "Accepted", 204: "No Content", 302: "Found", 404: "Not Found", 500: "Error"}
    head = f"HTTP/1.1 {status} {reasons.get(status, 'Status')}\r\nServer: loopback\r\nConnection: close\r\n"
    return head.encode()


def main():
    answer, port_file, log_file = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    deadline = time.monotonic() + seconds
    silent = answer == "silent"
    status, _, hops = answer.partition("/")
    hops = int(hops or 0)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(0.2)
    # Written whole, then renamed: whoever waits for the file never reads half a port.
    with open(port_file + ".part", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(port_file + ".part", port_file)

    held = []  # silent connections stay open until the end
    served = 0
    while time.monotonic() < deadline and served < MAX_REQUESTS:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        served += 1
        connection.settimeout(5)
        request = b""
        try:
            while b"\r\n\r\n" not in request and len(request) < 16384:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                request += chunk
        except socket.timeout:
            pass
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        path = line.split(" ")[1] if line.count(" ") >= 2 else line
        with open(log_file, "a") as log:
            log.write(path + "\n")
        if silent:
            held.append(connection)
            continue
        # WinINet's redirects keep the query: "/hop2?v=1.0.0".
        where = path.partition("?")[0]
        hop = int(where.rsplit("/hop", 1)[1]) if where.startswith("/hop") else 0
        if hop < hops:
            message = status_line(302) + f"Location: /hop{hop + 1}\r\nContent-Length: 0\r\n\r\n".encode()
        else:
            message = status_line(int(status)) + b"Content-Length: 0\r\n\r\n"
        try:
            connection.sendall(message)
        finally:
            connection.close()

    # Silent connections are held until the time is up, then dropped.
    while held and time.monotonic() < deadline:
        time.sleep(0.1)
    for connection in held:
        connection.close()
    listener.close()


if __name__ == "__main__":
    main()
