#pragma once
// Masking of credentials in SDK texts that are logged above debug level: the values of JSON
// members whose names speak of a signature, a token, a password or a secret ("m_sign",
// "access_token", ...) become "***". Works on any text, also one that is not valid JSON.
// Any thread.
#include <string>
#include <string_view>

namespace shell::Lumora {

std::string MaskSecrets(std::string_view text);

}  // namespace shell::Lumora
