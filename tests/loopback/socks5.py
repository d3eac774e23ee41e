#!/usr/bin/python3
"""A small SOCKS5 proxy for tests (no authentication, CONNECT only).

Usage: socks5.py --host 127.0.0.N [--lifetime SECONDS]

Prints "PORT <n>" once it listens. For each CONNECT it prints one line
"CONNECT name <host> <port>" when the client handed it a host name, or
"CONNECT address <ip> <port>" when it handed an address. Only loopback
destinations are connected: a host name is resolved to 127.0.0.1 unless it is
a loopback address itself, through the --map NAME=ADDRESS pairs given. Ends when
standard input closes or after --lifetime seconds.
"""
import argparse
import asyncio
import ipaddress
import socket

from peer_life import pipe, serve_until_released


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    names = dict(m.split("=", 1) for m in args.map)

    async def on_client(reader, writer):
        try:
            ver, n = await reader.readexactly(2)
            await reader.readexactly(n)
            writer.write(b"\x05\x00")
            ver, cmd, _, atyp = await reader.readexactly(4)
            if atyp == 1:
                host = socket.inet_ntop(socket.AF_INET, await reader.readexactly(4))
                kind = "address"
            elif atyp == 4:
                host = socket.inet_ntop(socket.AF_INET6, await reader.readexactly(16))
                kind = "address"
            else:
                length = (await reader.readexactly(1))[0]
                host = (await reader.readexactly(length)).decode()
                kind = "name"
            port = int.from_bytes(await reader.readexactly(2), "big")
            print("CONNECT %s %s %d" % (kind, host, port), flush=True)
            target = names.get(host, host)
            if not ipaddress.ip_address(target).is_loopback:
                raise ValueError("not loopback")
            up_reader, up_writer = await asyncio.open_connection(target, port)
            writer.write(b"\x05\x00\x00\x01" + socket.inet_aton("127.0.0.1") + b"\x00\x00")
            await writer.drain()
            await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))
        except Exception:
            try:
                writer.write(b"\x05\x04\x00\x01\x00\x00\x00\x00\x00\x00")
            except Exception:
                pass
            writer.transport.abort()

    server = await asyncio.start_server(on_client, args.host, 0)
    await serve_until_released(server.sockets[0].getsockname()[1], args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())
