#!/usr/bin/env python3
"""HTTP server for tests, bound to 127.0.0.1 on a free port.

Serves the files of --root. A folder is served as its index.html, or as a
generated listing page whose links name its entries. The file .rules.json in
the root is read on every request and may hold:
  {"status": {"/path": 404}, "truncate": ["/path"], "redirect": {"/path": "url"}}
"status" answers a path with that code and no body; "redirect" answers it with
302 and the given Location; "truncate" announces the
whole file's length but sends only its first half and closes the connection.
Every request's path is appended to --log, one line each. The chosen port is
written to --port-file once the server listens.
"""
import argparse
import html
import http.server
import json
import os
import sys
import urllib.parse


def load_rules(root):
    try:
        with open(os.path.join(root, ".rules.json"), "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        raw_path = self.path.split("?", 1)[0].split("#", 1)[0]
        with open(self.server.request_log, "a", encoding="utf-8") as log:
            log.write(raw_path + "\n")
        rules = load_rules(self.server.root)
        status = rules.get("status", {}).get(raw_path)
        if status is not None:
            self.send_error_body(int(status))
            return
        location = rules.get("redirect", {}).get(raw_path)
        if location is not None:
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        relative = urllib.parse.unquote(raw_path).lstrip("/")
        target = os.path.realpath(os.path.join(self.server.root, relative))
        root = os.path.realpath(self.server.root)
        if target != root and not target.startswith(root + os.sep):
            self.send_error_body(403)
            return
        if os.path.isdir(target):
            index = os.path.join(target, "index.html")
            if os.path.isfile(index):
                self.send_file(index, False)
            else:
                self.send_listing(target)
            return
        if not os.path.isfile(target):
            self.send_error_body(404)
            return
        self.send_file(target, raw_path in rules.get("truncate", []))

    def send_error_body(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_listing(self, folder):
        links = "".join(
            '<a href="%s">%s</a>\n' % (urllib.parse.quote(name), html.escape(name))
            for name in sorted(os.listdir(folder)) if not name.startswith("."))
        body = ("<html><body>\n%s</body></html>\n" % links).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, path, truncate):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if truncate:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.root = args.root
    server.request_log = args.log
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
