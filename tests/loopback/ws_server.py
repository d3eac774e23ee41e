#!/usr/bin/python3
"""A WebSocket echo server for tests (python3-websockets).

Usage: ws_server.py --host 127.0.0.N [--tls CHAIN KEY] [--lifetime SECONDS]

Prints "PORT <n>". Echoes every message; the text "close" makes it close with
code 1000 and reason "bye". Ends when standard input closes or after
--lifetime seconds.
"""
import argparse
import asyncio
import os
import ssl
import sys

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
        port = next(iter(server.sockets)).getsockname()[1]
        print("PORT %d" % port, flush=True)
        loop = asyncio.get_running_loop()
        done = loop.create_future()

        def on_stdin():
            if not os.read(sys.stdin.fileno(), 4096) and not done.done():
                done.set_result(None)

        try:

            loop.add_reader(sys.stdin.fileno(), on_stdin)

        except (OSError, ValueError):

            pass  # standard input is not a pipe: the lifetime alone ends the peer
        try:
            await asyncio.wait_for(done, args.lifetime)
        except asyncio.TimeoutError:
            pass
    os._exit(0)


if __name__ == "__main__":
    asyncio.run(main())
