// A self-signed certificate for 127.0.0.1 and its key, made for this test only:
// a TLS server no system trusts.
#pragma once

inline constexpr char kUntrustedCert[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUB3sYi8sqg2dH9FQ63cvO33dxBdgwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMzEyMzEwN1oYDzIxMjYxMTE5
MTIzMTA3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQtrF+AGsghtPq01H4xsr7YuxsS/orU7vTbENJT7THpkPvvFGOnuDkX
Pcr2uExDkt7bLvsSCGcYUpLoucC6Nyzno2QwYjAdBgNVHQ4EFgQUQxjVatRxbx5O
9uO1gJ032INi3vMwHwYDVR0jBBgwFoAUQxjVatRxbx5O9uO1gJ032INi3vMwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IGtpxZFzhUcb+t19sm8q+ugHFhNjZcVxt+vT2WwcUDWiAiEA1eYRQpwaZKYF35mi
avK1tDvRYkB5x1lhtd17n7/MuJU=
-----END CERTIFICATE-----)";

inline constexpr char kUntrustedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQglT/dI8OkEjDbNipY
ESaueJi3/1yHGwVLQIwNJ4gIVR2hRANCAAQtrF+AGsghtPq01H4xsr7YuxsS/orU
7vTbENJT7THpkPvvFGOnuDkXPcr2uExDkt7bLvsSCGcYUpLoucC6Nyzn
-----END PRIVATE KEY-----)";
