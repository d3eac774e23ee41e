"""Update routes of the loopback test backend.

  POST /_test/update_file?name=N   keeps the body as the file N (a signed feed,
                               a package)
  GET /_test/update_cut?name=N&after=K   the next download of N sends its
                               head (with the whole length) and K bytes, then
                               closes the connection
  GET /updates/N               the file N (404 when none)
"""

FILES = {}
CUTS = {}


def route(method, path, query):
    if path == "/_test/update_file" and method == "POST":
        return "keep"
    if path == "/_test/update_cut":
        CUTS[query.get("name", "")] = int(query.get("after", "0"))
        return ("answer", 200, [], b"planned", 0)
    if path.startswith("/updates/") and method == "GET":
        name = path[len("/updates/"):]
        if name not in FILES:
            return ("answer", 404, [], b"not found", 0)
        if name in CUTS:
            return ("cut", 200, [], FILES[name], CUTS.pop(name))
        return ("answer", 200, [("content-type", "application/octet-stream")], FILES[name], 0)
    return None


def keep(query, body):
    FILES[query.get("name", "")] = body
    return ("answer", 200, [], b"kept", 0)
