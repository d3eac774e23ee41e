#!/usr/bin/python3
"""A small HTTP CONNECT proxy for tests (no authentication, CONNECT only).

Usage: http_proxy.py --host 127.0.0.N [--map NAME=ADDRESS ...] [--lifetime SECONDS]

Binds an ephemeral port itself and prints "PORT <n>" once it listens. For each
request it prints "CONNECT <host>:<port>" (or "REFUSED <request line>" for a
request that is not a CONNECT), then answers "200 Connection established" and
tunnels the bytes. Only loopback destinations are connected: "localhost" is
127.0.0.1, other names go through the --map pairs. Ends when standard input
closes or after --lifetime seconds.
"""
import argparse
import asyncio
import ipaddress

from peer_life import pipe, serve_until_released


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    names = {"localhost": "127.0.0.1"}
    names.update(m.split("=", 1) for m in args.map)

    async def on_client(reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
            parts = request_line.split(" ")
            if len(parts) != 3 or parts[0] != "CONNECT":
                print("REFUSED %s" % request_line, flush=True)
                writer.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                await writer.drain()
                writer.transport.abort()
                return
            authority = parts[1]
            host, _, port = authority.rpartition(":")
            host = host.strip("[]")
            print("CONNECT %s" % authority, flush=True)
            target = names.get(host, host)
            try:
                loopback = ipaddress.ip_address(target).is_loopback
            except ValueError:
                loopback = False
            if not loopback:
                writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                await writer.drain()
                writer.transport.abort()
                return
            try:
                up_reader, up_writer = await asyncio.open_connection(target, int(port))
            except OSError:
                writer.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                await writer.drain()
                writer.transport.abort()
                return
            writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            await writer.drain()
            await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            writer.transport.abort()

    server = await asyncio.start_server(on_client, args.host, 0)
    await serve_until_released(server.sockets[0].getsockname()[1], args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())
