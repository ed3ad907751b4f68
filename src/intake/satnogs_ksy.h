// The Orlisk beacon as SatNOGS decodes it: a Kaitai Struct description for
// satnogs-decoders, from which SatNOGS DB fills its dashboards. It is made
// from the field table and the SatNOGS beacon header, never written by hand:
// `orlisk-cli --write-ksy` writes it, and packaging/satnogs/orlisk.ksy is a
// copy that a test keeps equal to this text.
#pragma once

#include <string>
#include <string_view>

namespace orlisk {

// The path of a field's value instance from the description's root, as the
// `:field KEY: PATH` lines of its doc name it.
std::string satnogsKsyFieldPath(std::string_view key);

// The whole description (YAML, LF line ends). A frame parses when it starts
// with the 27 bytes of kSatnogsBeaconHeaderBytes, as the SatNOGS reader takes
// it; every field is a value instance named by its key that equals the
// decoder's number, a byte past the frame's end reading as 0.
std::string satnogsKsy();

}  // namespace orlisk
