#pragma once

#include "model/export.h"
#include "model/json.h"

#include <QByteArray>

namespace tavlo::gp {

// Converts the bytes of a Guitar Pro 6 (GPX container) or Guitar Pro 7/8 (zip
// archive) file into a score document. Throws std::runtime_error with the
// user-facing reason when the file cannot be read.
TAVLO_API Json decodeModern(const QByteArray& bytes);

} // namespace tavlo::gp
