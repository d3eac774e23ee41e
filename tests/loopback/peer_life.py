"""The life of a loopback peer: announce the port, then serve until the test
closes our standard input (or dies) or the lifetime limit passes, then end."""

import asyncio
import os
import sys


async def serve_until_released(port, lifetime):
    print("PORT %d" % port, flush=True)
    loop = asyncio.get_running_loop()
    released = loop.create_future()

    def on_stdin():
        if not os.read(sys.stdin.fileno(), 4096) and not released.done():
            released.set_result(None)

    try:
        loop.add_reader(sys.stdin.fileno(), on_stdin)
    except (OSError, ValueError):
        pass  # standard input is not a pipe: the lifetime alone ends the peer
    try:
        await asyncio.wait_for(released, lifetime)
    except asyncio.TimeoutError:
        pass
    os._exit(0)


async def pipe(reader, writer):
    """Copies one direction of a tunnel until its end closes, then drops the other side."""
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.transport.abort()
