#include "shell/app_context.hpp"

namespace board::shell {

// Scripts and workers: the app's own files and the hashed scripts of the
// table, nothing inline and no blob: workers. Styles stay open to inline style attributes and elements, which the
// editor and the graph canvas write at run time.
std::string content_security_policy(const AssetTable& assets, const std::vector<std::string>& connect_origins) {
  std::string script_src = "script-src 'self'";
  for (auto h : assets.script_hashes) script_src += " " + std::string(h);
  std::string connect_src = "connect-src 'self' http://127.0.0.1:*";
  for (const auto& o : connect_origins) connect_src += " " + o;
  return "default-src 'self'; " + script_src + "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
         "font-src 'self'; " + connect_src + "; worker-src 'self'; object-src 'none'; base-uri 'none'; " +
         "frame-src 'none'; form-action 'none'";
}

}  // namespace board::shell
