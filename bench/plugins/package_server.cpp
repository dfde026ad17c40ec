// The download benchmark's server, a process of its own so its memory is not
// the downloader's: serves one file at /package over HTTPS on 127.0.0.1, with
// a certificate authority made for the run. Writes "serving <url> ca <file>" to
// standard error and serves until SIGTERM or SIGINT.
//   package_server <file>
#include <signal.h>

#include <cstdio>

#include "tests/support/https_test_server.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);  // before any thread starts
  quarn::testing::TestCertificates certificates;
  quarn::testing::HttpsTestServer server(certificates);
  if (!server.listening()) return 1;
  server.route("/package", {.body_file = argv[1]});
  std::fprintf(stderr, "serving %s ca %s\n", server.url("/package").c_str(), certificates.ca_file().c_str());
  std::fflush(stderr);
  int stop = 0;
  sigwait(&stops, &stop);
  return 0;  // the certificates' folder goes with the objects
}
