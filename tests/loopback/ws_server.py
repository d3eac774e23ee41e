#!/usr/bin/python3
"""A WebSocket echo server for tests (python3-websockets).

Usage: ws_server.py --host 127.0.0.N [--tls CHAIN KEY] [--lifetime SECONDS]

Prints "PORT <n>". Echoes every message; the text "close" makes it close with
code 1000 and reason "bye". Ends when standard input closes or after
--lifetime seconds.
"""
import argparse
import asyncio
import ssl

from peer_life import serve_until_released

import websockets


async def echo(ws, path=None):
    async for message in ws:
        if message == "close":
            await ws.close(1000, "bye")
            return
        await ws.send(message)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    async with websockets.serve(echo, args.host, 0, ssl=context) as server:
        await serve_until_released(next(iter(server.sockets)).getsockname()[1], args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())
