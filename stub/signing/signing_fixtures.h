// A key pair and a signature of "abc" made by the openssl command line, not by this kit.
#pragma once

inline constexpr char kOpensslPrivatePem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgs63Wi6qzioIdu5Y5\n"
    "JlUWkLg+gZPEkRXWvvycXavE2r6hRANCAAQprkcJIj9eLTjw9BLkAP/XQI/M+Q0f\n"
    "AChnbcqcdinQdYxWXtOHQ4SMP8R0/HexqIOwMBEwnvvlkthGOTYquWQF\n"
    "-----END PRIVATE KEY-----\n";
inline constexpr char kOpensslPublicPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEKa5HCSI/Xi048PQS5AD/10CPzPkN\n"
    "HwAoZ23KnHYp0HWMVl7Th0OEjD/EdPx3saiDsDARMJ775ZLYRjk2KrlkBQ==\n"
    "-----END PUBLIC KEY-----\n";
// openssl dgst -sha256 -sign, base64.
inline constexpr char kOpensslAbcSignature[] =
    "MEQCIGJYDGw4poLam6QiHG513+FZ2tRlMFpHfQLftug6LIwHAiA/ci10YAL5w5dmckrLH/1Rc5OT18J9b7pu6z9Zy+TQ3g"
    "==";
inline constexpr char kAbcSha256[] =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
