#!/usr/bin/env python3
"""A model server that never finishes: every GET is answered with a large length and then 4 KiB
every tenth of a second until the client goes away.

usage: slow_model_server.py <port file> <request log>
Listens on a free loopback port, writes the port to <port file> once it listens and appends each
requested path to <request log>.
"""
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LENGTH = 512 * 1024 * 1024
PIECE = b'\0' * 4096


class Slow(BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[2], 'a') as log:
            log.write(self.path + '\n')
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(LENGTH))
        self.end_headers()
        try:
            for _ in range(LENGTH // len(PIECE)):
                self.wfile.write(PIECE)
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass  # the client went away

    def log_message(self, *args):
        pass


def main():
    server = ThreadingHTTPServer(('127.0.0.1', 0), Slow)
    server.daemon_threads = True
    with open(sys.argv[1] + '.tmp', 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + '.tmp', sys.argv[1])
    server.serve_forever()


if __name__ == '__main__':
    main()
