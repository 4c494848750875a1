#include "gp/modern/modern.h"

#include <stdexcept>

namespace tavlo::gp {

Json decodeModern(const QByteArray&)
{
    throw std::runtime_error("Could not read GP archive");
}

} // namespace tavlo::gp
