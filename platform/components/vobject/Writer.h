// Writes an object tree back as text that reads again to an equal tree: CRLF line ends, values
// as they were written (re-encoded where a parameter asks for quoted-printable or a charset),
// folding at 75 octets in the newer syntaxes.
#pragma once

#include "Model.h"

#include <string>

namespace moss::vobject {

std::string writeObject(const Object &object);

} // namespace moss::vobject
