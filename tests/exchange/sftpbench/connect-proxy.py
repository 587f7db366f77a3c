#!/usr/bin/env python3
# ProxyCommand for OpenSSH: a tunnel through an HTTP CONNECT proxy with Basic
# authentication, relaying stdin and stdout. Arguments: proxy-port user password host port.
import base64, os, select, socket, sys

proxy_port, user, password, host, port = sys.argv[1:6]
s = socket.create_connection(("127.0.0.1", int(proxy_port)))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
auth = base64.b64encode(f"{user}:{password}".encode()).decode()
s.sendall(f"CONNECT {host}:{port} HTTP/1.1\r\nHost: {host}:{port}\r\nProxy-Authorization: Basic {auth}\r\n\r\n".encode())
head = b""
while b"\r\n\r\n" not in head:
    chunk = s.recv(1)
    if not chunk:
        sys.exit(1)
    head += chunk
if b" 200" not in head.split(b"\r\n", 1)[0]:
    sys.exit(1)
stdin, stdout = sys.stdin.fileno(), sys.stdout.fileno()
while True:
    r, _, _ = select.select([stdin, s], [], [])
    if stdin in r:
        data = os.read(stdin, 262144)
        if not data:
            s.shutdown(socket.SHUT_WR)
            stdin = -1
        else:
            s.sendall(data)
    if s in r:
        data = s.recv(262144)
        if not data:
            break
        os.write(stdout, data)
    if stdin == -1:
        r = [s]
        while True:
            data = s.recv(262144)
            if not data:
                sys.exit(0)
            os.write(stdout, data)
