"""Bearer-checked account data routes of the loopback test backend: offers,
users and the friend lists, connections, integrations, character and
notification settings, issue reports and site icons.

Every route needs a bearer that login_backend.py issued; else 401
{"detail": "unauthorized"}. Unplanned requests get 200 with an account
answer {"user_id": the bearer's user, "rev": N} (N counts the routed
requests).

Test controls:
  /_test/data/plan?status=N[&body=TEXT|&body_b64=B64|&size=S][&count=K]
                          the next K routed requests get this answer: the
                          text, the decoded bytes, or S bytes of "x" (JSON {}
                          by default)
  /_test/data/log         every routed request: {"method", "target",
                          "content_type", "body"}
"""
import base64
import json

import login_backend

PREFIXES = ("/api/offers", "/api/users", "/api/friends", "/api/connections", "/api/integrations",
            "/api/site-icons", "/api/character", "/api/notification-settings", "/api/issue-reports",
            "/_test/data")
PLANS = []
LOG = []
JSON = [("content-type", "application/json")]


def handles(path):
    # "/api/issue-reports/attachments" belongs to the upload routes.
    if path.startswith("/api/issue-reports/attachments"):
        return False
    return any(path == prefix or path.startswith(prefix + "/") for prefix in PREFIXES)


def answer(status, obj):
    return ("answer", status, JSON, json.dumps(obj).encode(), 0)


def route(method, target, path, query, head_text, body):
    if path == "/_test/data/plan":
        if "body_b64" in query:
            planned = base64.b64decode(query["body_b64"])
        elif "size" in query:
            planned = b"x" * int(query["size"])
        else:
            planned = query.get("body", "{}").encode()
        PLANS.append({"status": int(query.get("status", "200")), "body": planned,
                      "count": int(query.get("count", "1"))})
        return answer(200, {})
    if path == "/_test/data/log":
        return answer(200, LOG)
    user = login_backend.bearer_user(head_text)
    if user is None:
        return answer(401, {"detail": "unauthorized"})
    LOG.append({"method": method, "target": target,
                "content_type": login_backend.header_value(head_text, "content-type"),
                "body": body.decode("utf-8", "replace")})
    if PLANS:
        plan = PLANS[0]
        plan["count"] -= 1
        if plan["count"] <= 0:
            PLANS.pop(0)
        return ("answer", plan["status"], JSON, plan["body"], 0)
    return answer(200, {"user_id": user, "rev": len(LOG)})
