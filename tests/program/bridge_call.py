#!/usr/bin/env python3
"""Calls one host command through the program's bridge, as the page of a window would.

usage: bridge_call.py <window address> <command> [<JSON arguments>]
The address is the one the program prints ("http://127.0.0.1:<port>/<page>#window=<label>&key=<key>").
Prints the reply ({"id": 1, "ok": ...} or {"id": 1, "err": ...}) and exits 0 when it came.
"""
import base64, json, os, socket, struct, sys
from urllib.parse import parse_qs, urlsplit


def frame(text):
    data = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    n = len(data)
    head += bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack('>H', n)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def read_exact(sock, n):
    out = b''
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError('the bridge closed the connection')
        out += chunk
    return out


def read_text(sock):
    """One message, whose text may come in several frames (continuations until the final one)."""
    data = b''
    while True:
        b0, b1 = read_exact(sock, 2)
        n = b1 & 0x7f
        if n == 126:
            n = struct.unpack('>H', read_exact(sock, 2))[0]
        elif n == 127:
            n = struct.unpack('>Q', read_exact(sock, 8))[0]
        data += read_exact(sock, n)
        if b0 & 0x80:
            return data.decode()


def connect(address, timeout=20):
    """Opens the bridge socket of the window at `address` and introduces it as that window."""
    url = urlsplit(address)
    me = {k: v[0] for k, v in parse_qs(url.fragment).items()}
    sock = socket.create_connection((url.hostname, url.port), timeout=timeout)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f'GET /__bridge HTTP/1.1\r\nHost: {url.netloc}\r\nUpgrade: websocket\r\n'
                  f'Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n'
                  f'Sec-WebSocket-Version: 13\r\nOrigin: {url.scheme}://{url.netloc}\r\n\r\n').encode())
    response = b''
    while b'\r\n\r\n' not in response:
        response += read_exact(sock, 1)
    if b' 101 ' not in response.split(b'\r\n')[0]:
        sys.exit('handshake refused: ' + response.decode(errors='replace'))
    sock.sendall(frame(json.dumps({'hello': {'window': me['window'], 'key': me['key']}})))
    return sock


def call(sock, number, command, args=None):
    """Sends one command and answers its reply; events that come first are passed over."""
    sock.sendall(frame(json.dumps({'id': number, 'cmd': command, 'args': args or {}})))
    while True:
        message = json.loads(read_text(sock))
        if message.get('id') == number:
            return message


def main():
    address, command = sys.argv[1], sys.argv[2]
    args = json.loads(sys.argv[3]) if len(sys.argv) > 3 else {}
    print(json.dumps(call(connect(address), 1, command, args), ensure_ascii=False))


if __name__ == '__main__':
    main()
