#!/usr/bin/env python3
"""Reference AWS Signature Version 4 for one S3 PUT, by botocore with a fixed clock.

Reads a JSON object on stdin {url, content_type, body_hex, access_key, secret_key,
region, timestamp ("YYYYMMDDTHHMMSSZ")} and prints a JSON object with botocore's
canonical request, string to sign and Authorization header.
"""
import json
import sys

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

args = json.load(sys.stdin)
body = bytes.fromhex(args["body_hex"])
request = AWSRequest(method="PUT", url=args["url"], data=body, headers={"Content-Type": args["content_type"]})
signer = botocore.auth.S3SigV4Auth(Credentials(args["access_key"], args["secret_key"]), "s3", args["region"])
request.context["payload_signing_enabled"] = True
# add_auth's own steps with the clock reading replaced by the given time stamp.
request.context["timestamp"] = args["timestamp"]
signer._modify_request_before_signing(request)
canonical = signer.canonical_request(request)
string_to_sign = signer.string_to_sign(request, canonical)
signer._inject_signature_to_request(request, signer.signature(string_to_sign, request))
print(json.dumps({
    "canonical_request": canonical,
    "string_to_sign": string_to_sign,
    "authorization": request.headers["Authorization"],
}))
