"""Session routes of the loopback test backend.

  POST /api/session            checks the body's key order (400 {"detail":
                               "key_order"} otherwise) and answers by the plan:
                               ok (default): 200 with a session answer whose
                               room key is sealed to the request's
                               room_public_key; no_key: the same with
                               "room_key": null; bad_key: a room key sealed
                               to another key; refused: 403 {"detail":
                               "onboarding_required"} with Retry-After: 12;
                               busy: 429 with Retry-After: 7; broken: 500;
                               not_json: 200 with a body that is not JSON;
                               bad_room: 200 with a livekit_url the
                               environment does not admit
  GET /api/session/establishment   pops the next planned answer (a JSON
                               object) or answers {"state": "core_spawning"}
  POST /api/session/reconnect  {"superseded": false}
  POST /api/session/authorization  200 {}
  GET /api/call-entry-sounds/<name>/<sha256>  200 with the bytes of
                               ENTRY_SOUND for any name and digest (the
                               client checks the digest); 404 for the name
                               "missing"
  /_test/session_plan?mode=M   sets the mode of later session requests;
                               &session_id=S sets the answer's session_id
  POST /_test/establishment_plan   queues the JSON list in the body as the
                               next establishment answers
  /_test/session_requests      the JSON bodies of every session request
"""
import base64
import json
import os

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

KEY_ORDER = ["client_connect_id", "app_version", "app_build", "device_memory_bytes", "platform",
             "world_ready", "rig_ready", "room_demand", "room_public_key"]
ROOM_KEY = "room-secret-\u00e9"
PLAN = {"mode": "ok", "session_id": "session-1"}
ESTABLISHMENT = []
SESSION_REQUESTS = []
ENTRY_SOUND = b"RIFF entry sound of the loopback backend"


def seal(public_text, identifier, plaintext):
    """Seals `plaintext` to the base64 uncompressed P-256 point `public_text`."""
    peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), base64.b64decode(public_text))
    ephemeral = ec.generate_private_key(ec.SECP256R1())
    shared = ephemeral.exchange(ec.ECDH(), peer)
    context = b"tavrin-room-key-v1\n" + identifier.encode()
    key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=context).derive(shared)
    nonce = os.urandom(12)
    sealed = nonce + AESGCM(key).encrypt(nonce, plaintext.encode(), context)
    point = ephemeral.public_key().public_bytes(serialization.Encoding.X962,
                                                serialization.PublicFormat.UncompressedPoint)
    return {"public_key": base64.b64encode(point).decode(), "sealed": base64.b64encode(sealed).decode()}


def json_answer(status, value, headers=()):
    return ("answer", status, [("content-type", "application/json")] + list(headers),
            json.dumps(value).encode(), 0)


def session_answer(request):
    session_id = PLAN["session_id"]
    answer = {
        "entry": "session", "onboarding": {}, "account_rev": 3, "user_id": "user-1",
        "room": "room-1", "livekit_url": "wss://media.tavrin.test/rtc", "token": "room-token",
        "session_id": session_id, "participant_identity": "participant-1",
        "client_session_config": {"establishment_poll_ladder_s": [2, 3, 5, 8]},
    }
    mode = PLAN["mode"]
    if mode == "no_key":
        answer["room_key"] = None
    elif mode == "bad_key":
        other = ec.generate_private_key(ec.SECP256R1()).public_key().public_bytes(
            serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
        answer["room_key"] = seal(base64.b64encode(other).decode(), session_id, ROOM_KEY)
    else:
        answer["room_key"] = seal(request["room_public_key"], session_id, ROOM_KEY)
    if mode == "bad_room":
        answer["livekit_url"] = "ftp://media.tavrin.test/rtc"
    return json_answer(200, answer)


def route(method, path, query, body):
    if path == "/_test/session_plan":
        PLAN["mode"] = query.get("mode", "ok")
        PLAN["session_id"] = query.get("session_id", "session-1")
        return json_answer(200, {})
    if path == "/_test/establishment_plan":
        ESTABLISHMENT.extend(json.loads(body or b"[]"))
        return json_answer(200, {})
    if path == "/_test/session_requests":
        return json_answer(200, SESSION_REQUESTS)
    if path == "/api/session" and method == "POST":
        try:
            request = json.loads(body)
        except ValueError:
            return json_answer(400, {"detail": "not_json"})
        SESSION_REQUESTS.append(request)
        if list(request.keys()) != KEY_ORDER:
            return json_answer(400, {"detail": "key_order"})
        mode = PLAN["mode"]
        if mode == "refused":
            return json_answer(403, {"detail": "onboarding_required"}, [("retry-after", "12")])
        if mode == "busy":
            return json_answer(429, {"detail": "busy"}, [("Retry-After", "7")])
        if mode == "broken":
            return json_answer(500, {"detail": "broken"})
        if mode == "not_json":
            return ("answer", 200, [("content-type", "application/json")], b"{not json", 0)
        return session_answer(request)
    if path == "/api/session/establishment" and method == "GET":
        if ESTABLISHMENT:
            return json_answer(200, ESTABLISHMENT.pop(0))
        return json_answer(200, {"state": "core_spawning"})
    if path == "/api/session/reconnect" and method == "POST":
        return json_answer(200, {"superseded": False})
    if path == "/api/session/authorization" and method == "POST":
        return json_answer(200, {})
    if path.startswith("/api/call-entry-sounds/") and method == "GET":
        segments = path[len("/api/call-entry-sounds/"):].split("/")
        if len(segments) != 2 or segments[0] == "missing":
            return json_answer(404, {"detail": "not_found"})
        return ("answer", 200, [("content-type", "audio/wav")], ENTRY_SOUND, 0)
    return None
