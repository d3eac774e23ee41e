#!/usr/bin/python3
"""Loopback test backend: a small HTTP/1.1 and HTTP/2 server for transport tests.

Usage: backend.py --host 127.0.0.N [--tls CHAIN_PEM KEY_PEM] [--alpn h2,http/1.1]
                  [--lifetime SECONDS]

Listens on an ephemeral port and prints "PORT <n>" once it listens. It ends by
itself when its standard input closes (the test that started it went away) or
after --lifetime seconds.

Paths (GET unless said):
  /api/backend-endpoints       a small endpoints document
  /api/events                  server-sent events: retry line, comment, one
                               "stream" and one "account" event, then the stream
                               stays open; ?status=503 answers 503 with
                               Retry-After: 7; a request with a bearer that
                               login_backend.py did not issue (or expired)
                               gets 401 without a body; ?long_line=N adds a data line of
                               N bytes
  POST /api/events/authorization   answers {"authorized":true}
  /bytes?n=N[&chunk=K&delay_ms=D]  N bytes of 'x', written K at a time with D ms
                               between pieces (drip-feed)
  /delay?ms=D                  answers after D ms
  /stall                       reads the request and never answers
  /stall_body?n=N              sends a head promising 2N bytes, N bytes, stalls
  /reset_once?key=K            the first request with key K is read and its
                               connection reset; later ones are answered
  /malformed101                a 101 answer without the upgrade headers
  /ws_mute[?connection=V&protocol=P]  a valid 101 answer to a WebSocket upgrade
                               (with that Connection value, and a
                               Sec-WebSocket-Protocol when asked), then silence;
                               &frame=N[&frames=K]: then one binary message of K
                               frames (1 by default) of N bytes each;
                               &pong=1: then every ping is answered with its
                               pong followed by the text message "pinged"
  /_test/events_plan?...       queues the query of a later /api/events request
                               that has none: status=503 or 401, long_line=N,
                               event=NAME&data=TEXT (one more event),
                               action_done=1 (the final "action" event of
                               the last posted action),
                               expires_in=S (added to the "stream" event),
                               end=1 (the stream ends after its events),
                               auth_expires_in=S (from now on the authorization
                               answer carries "expires_in": S)
  /_test/requests              the raw heads of every earlier request, as JSON
  /api/session...              the session routes of session_routes.py
  /api/ui-definitions/...      the UI-definition routes of ui_definitions_routes.py
  /updates/..., /_test/update_...  the update feed and package routes of
                               update_routes.py
  /api/login-sessions..., /api/account/..., /_test/login/...
                               the login routes and bearer-checked account
                               routes of login_backend.py
  /api/attachments..., /api/blobs, /_test/uploads/...
                               the uploads of account_routes.py
  /api/offers..., /api/site-icons/..., /_test/data/...
                               the account data routes of data_routes.py
Every answer carries "x-protocol" (h2 or http/1.1) and "x-connection" (a number
per accepted connection).
"""
import argparse
import asyncio
import base64
import hashlib
import json
import socket
import ssl
import struct

import account_routes
import data_routes
import login_backend
from peer_life import serve_until_released
import session_routes
import ui_definitions_routes
import update_routes
import urllib.parse

RECORDED = []
EVENTS_PLANS = []
AUTH_EXPIRES_IN = [None]
WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
RESET_KEYS = set()
CONNECTIONS = [0]


def route(method, target, head_text, body=b""):
    """Returns an action: ("answer", status, headers, body, delay_s),
    ("stall",), ("stall_body", n), ("reset",), ("raw", bytes),
    ("cut", status, headers, body, n[, "reset"]),
    ("drip", n, chunk, delay_s) or ("events", query)."""
    url = urllib.parse.urlsplit(target)
    query = dict(urllib.parse.parse_qsl(url.query))
    path = url.path
    if path != "/_test/requests":
        RECORDED.append(head_text)
    session_action = session_routes.route(method, path, query, body)
    if session_action is not None:
        return session_action
    update_action = update_routes.route(method, path, query)
    if update_action == "keep":
        return update_routes.keep(query, body)
    if update_action is not None:
        return update_action
    if path == "/_test/requests":
        body = json.dumps(RECORDED).encode()
        return ("answer", 200, [("content-type", "application/json")], body, 0)
    if ui_definitions_routes.handles(path):
        return ui_definitions_routes.route(method, path, query, head_text, body)
    if account_routes.handles(path):
        return account_routes.route(method, target, path, query, head_text, body)
    if data_routes.handles(path):
        return data_routes.route(method, target, path, query, head_text, body)
    if login_backend.handles(path):
        return login_backend.route(method, path, query, head_text, body)
    if path == "/api/backend-endpoints":
        body = json.dumps({"version": 1, "environments": {}}).encode()
        return ("answer", 200, [("content-type", "application/json")], body, 0)
    if path == "/_test/events_plan":
        if "auth_expires_in" in query:
            AUTH_EXPIRES_IN[0] = float(query.pop("auth_expires_in"))
        if query:
            EVENTS_PLANS.append(query)
        return ("answer", 200, [], b"planned", 0)
    if path == "/api/events/authorization" and method == "POST":
        answer = {"authorized": True}
        if AUTH_EXPIRES_IN[0] is not None:
            answer["expires_in"] = AUTH_EXPIRES_IN[0]
        return ("answer", 200, [("content-type", "application/json")],
                json.dumps(answer).encode(), 0)
    if (path.startswith("/api/events") and login_backend.header_value(head_text, "authorization")
            and login_backend.bearer_user(head_text) is None):
        # A bearer is checked when one is sent: a refused one gets a 401
        # without a body.
        return ("answer", 401, [], b"", 0)
    if path == "/api/events" and not query and EVENTS_PLANS:
        query = EVENTS_PLANS.pop(0)
    if path == "/api/events":
        if query.get("status") == "401":
            return ("answer", 401, [], b"", 0)
        if query.get("status") == "503":
            return ("answer", 503, [("retry-after", "7")], b"", 0)
        return ("events", query)
    if path == "/bytes":
        n = int(query.get("n", "0"))
        chunk = int(query.get("chunk", "0"))
        delay = int(query.get("delay_ms", "0")) / 1000.0
        if chunk <= 0:
            return ("answer", 200, [], b"x" * n, 0)
        return ("drip", n, chunk, delay)
    if path == "/delay":
        return ("answer", 200, [], b"late", int(query.get("ms", "0")) / 1000.0)
    if path == "/stall":
        return ("stall",)
    if path == "/stall_body":
        return ("stall_body", int(query.get("n", "1")))
    if path == "/reset_once":
        key = query.get("key", "")
        if key not in RESET_KEYS:
            RESET_KEYS.add(key)
            return ("reset",)
        return ("answer", 200, [], b"replayed", 0)
    if path == "/ws_mute":
        if "frame" in query or "pong" in query:
            return ("ws_peer", ws_answer(head_text, query), query)
        return ("raw", ws_answer(head_text, query))
    if path == "/malformed101":
        return ("raw", b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n")
    return ("answer", 404, [], b"not found", 0)


def ws_answer(head_text, query):
    """A valid 101 answer to the WebSocket upgrade in head_text."""
    key = ""
    for line in head_text.split("\r\n")[1:]:
        if line.lower().startswith("sec-websocket-key:"):
            key = line.split(":", 1)[1].strip()
    accept = base64.b64encode(hashlib.sha1((key + WS_GUID).encode()).digest())
    out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
    out += "Connection: %s\r\n" % query.get("connection", "Upgrade")
    out += "Sec-WebSocket-Accept: %s\r\n" % accept.decode()
    if "protocol" in query:
        out += "Sec-WebSocket-Protocol: %s\r\n" % query["protocol"]
    return (out + "\r\n").encode()


def event_lines(query):
    stream = {"stream_id": "s-1"}
    if "expires_in" in query:
        stream["expires_in"] = float(query["expires_in"])
    out = [b"retry: 1500\n", b": keep-alive comment\n",
           b"event: stream\ndata: " + json.dumps(stream).encode() + b"\n\n",
           b'event: account\ndata: {"revision":1}\n\n']
    if query.get("action_done") == "1":
        out.append(account_routes.action_event())
    if "event" in query:
        out.append(b"event: " + query["event"].encode() + b"\ndata: " + query.get("data", "").encode() + b"\n\n")
    if "long_line" in query:
        out.append(b"data: " + b"y" * int(query["long_line"]) + b"\n\n")
    return out


def ws_frame(first_byte, payload):
    """An unmasked frame, as a server sends it."""
    n = len(payload)
    if n < 126:
        head = struct.pack("!BB", first_byte, n)
    elif n < 65536:
        head = struct.pack("!BBH", first_byte, 126, n)
    else:
        head = struct.pack("!BBQ", first_byte, 127, n)
    return head + payload


async def answer_pings(reader, writer):
    """Reads the client's masked frames; answers each ping with its pong and
    the text message "pinged"."""
    while True:
        try:
            b0, b1 = await reader.readexactly(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", await reader.readexactly(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", await reader.readexactly(8))[0]
            mask = await reader.readexactly(4) if b1 & 0x80 else b"\0\0\0\0"
            data = bytes(c ^ mask[i % 4] for i, c in enumerate(await reader.readexactly(n)))
        except (asyncio.IncompleteReadError, ConnectionError):
            return
        if b0 & 0x0F == 0x9:
            writer.write(ws_frame(0x8A, data) + ws_frame(0x81, b"pinged"))
            await writer.drain()


async def forever():
    await asyncio.Event().wait()


def reset_socket(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


async def serve_http1(reader, writer, conn_id):
    while True:
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            return
        text = head.decode("latin-1")
        lines = text.split("\r\n")
        method, target, _ = (lines[0].split(" ", 2) + ["", ""])[:3]
        length = 0
        for line in lines[1:]:
            if line.lower().startswith("content-length:"):
                length = int(line.split(":", 1)[1].strip() or "0")
        body = b""
        cut = account_routes.upload_cut(method, target) if length else None
        if cut is not None:
            try:
                await reader.readexactly(min(cut, length))
            except (asyncio.IncompleteReadError, ConnectionError):
                return
            reset_socket(writer)
            return
        if length:
            try:
                body = await reader.readexactly(length)
            except (asyncio.IncompleteReadError, ConnectionError):
                return
        action = route(method, target, text, body)
        base = [("x-protocol", "http/1.1"), ("x-connection", str(conn_id))]
        kind = action[0]
        if kind == "answer":
            _, status, headers, body, delay = action
            if delay:
                await asyncio.sleep(delay)
            out = "HTTP/1.1 %d X\r\n" % status
            for k, v in base + headers + [("content-length", str(len(body)))]:
                out += "%s: %s\r\n" % (k, v)
            writer.write(out.encode() + b"\r\n" + body)
            await writer.drain()
        elif kind == "drip":
            _, n, chunk, delay = action
            out = "HTTP/1.1 200 X\r\n"
            for k, v in base + [("content-length", str(n))]:
                out += "%s: %s\r\n" % (k, v)
            writer.write(out.encode() + b"\r\n")
            sent = 0
            while sent < n:
                piece = min(chunk, n - sent)
                await asyncio.sleep(delay)
                writer.write(b"x" * piece)
                await writer.drain()
                sent += piece
        elif kind == "events":
            out = "HTTP/1.1 200 X\r\ncontent-type: text/event-stream\r\n"
            out += "cache-control: no-store\r\n"
            for k, v in base:
                out += "%s: %s\r\n" % (k, v)
            writer.write(out.encode() + b"\r\n")
            for line in event_lines(action[1]):
                writer.write(line)
            await writer.drain()
            if action[1].get("end") == "1":
                return
            await forever()
        elif kind == "stall":
            await forever()
        elif kind == "stall_body":
            n = action[1]
            out = "HTTP/1.1 200 X\r\ncontent-length: %d\r\n\r\n" % (2 * n)
            writer.write(out.encode() + b"x" * n)
            await writer.drain()
            await forever()
        elif kind == "reset":
            reset_socket(writer)
            return
        elif kind == "cut":
            # A head promising the whole body, its first n bytes, then the
            # connection closes (or is reset, when the action says "reset").
            _, status, headers, body, n = action[:5]
            out = "HTTP/1.1 %d X\r\n" % status
            for k, v in base + headers + [("content-length", str(len(body)))]:
                out += "%s: %s\r\n" % (k, v)
            writer.write(out.encode() + b"\r\n" + body[:n])
            await writer.drain()
            if action[5:] == ("reset",):
                reset_socket(writer)
            else:
                writer.close()
            return
        elif kind == "raw":
            writer.write(action[1])
            await writer.drain()
            await forever()
        elif kind == "ws_peer":
            _, answer, query = action
            writer.write(answer)
            if "frame" in query:
                size, count = int(query["frame"]), int(query.get("frames", "1"))
                for k in range(count):
                    fin = 0x80 if k == count - 1 else 0
                    writer.write(ws_frame(fin | (0x2 if k == 0 else 0x0), b"z" * size))
            await writer.drain()
            if "pong" in query:
                await answer_pings(reader, writer)
            await forever()


async def serve_h2(reader, writer, conn_id):
    import h2.config
    import h2.connection
    import h2.events
    conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False))
    conn.initiate_connection()
    writer.write(conn.data_to_send())
    heads = {}
    bodies = {}
    lock = asyncio.Lock()

    async def flush():
        async with lock:
            data = conn.data_to_send()
            if data:
                writer.write(data)
                await writer.drain()

    async def respond(stream_id, headers):
        h = {k.decode() if isinstance(k, bytes) else k: v.decode() if isinstance(v, bytes) else v
             for k, v in headers}
        text = "%s %s HTTP/2\r\n" % (h.get(":method"), h.get(":path"))
        for k, v in headers:
            k = k.decode() if isinstance(k, bytes) else k
            v = v.decode() if isinstance(v, bytes) else v
            if not k.startswith(":"):
                text += "%s: %s\r\n" % (k, v)
        action = route(h.get(":method"), h.get(":path"), text + "\r\n",
                       bodies.pop(stream_id, b""))
        base = [("x-protocol", "h2"), ("x-connection", str(conn_id))]
        if action[0] == "answer":
            _, status, hdrs, body, delay = action
            if delay:
                await asyncio.sleep(delay)
            conn.send_headers(stream_id, [(":status", str(status))] + base + hdrs +
                              [("content-length", str(len(body)))])
            # Bodies over HTTP/2 must fit the peer's first flow-control window
            # (64 KiB); large bodies are served over HTTP/1.1.
            step = conn.max_outbound_frame_size
            for at in range(0, len(body), step):
                conn.send_data(stream_id, body[at:at + step])
            conn.end_stream(stream_id)
            await flush()
        elif action[0] == "reset":
            conn.reset_stream(stream_id)
            await flush()
        # Other misbehaviours are served over HTTP/1.1 only; h2 stalls.

    while True:
        try:
            data = await reader.read(65536)
        except ConnectionError:
            return
        if not data:
            return
        for event in conn.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                heads[event.stream_id] = event.headers
            if isinstance(event, h2.events.DataReceived):
                bodies[event.stream_id] = bodies.get(event.stream_id, b"") + event.data
                conn.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
            if isinstance(event, h2.events.StreamEnded):
                asyncio.ensure_future(respond(event.stream_id, heads.pop(event.stream_id, [])))
        await flush()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--alpn", default="h2,http/1.1")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        context.set_alpn_protocols(args.alpn.split(","))

    async def on_client(reader, writer):
        CONNECTIONS[0] += 1
        conn_id = CONNECTIONS[0]
        proto = None
        sslobj = writer.get_extra_info("ssl_object")
        if sslobj is not None:
            proto = sslobj.selected_alpn_protocol()
        try:
            if proto == "h2":
                await serve_h2(reader, writer, conn_id)
            else:
                await serve_http1(reader, writer, conn_id)
        except Exception:
            pass
        finally:
            writer.transport.abort()

    # The handshake limit only applies (and is only accepted) with TLS.
    tls_options = {"ssl": context, "ssl_handshake_timeout": 10} if context else {}
    server = await asyncio.start_server(on_client, args.host, 0, **tls_options)
    await serve_until_released(server.sockets[0].getsockname()[1], args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())
