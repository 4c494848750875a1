#include "model/defaults.h"

namespace tavlo::gp {

const Json& parsedModelDefaults()
{
    // Parsed once, on first use, under thread-safe static initialisation.
    static const Json parsed = Json::parse(modelDefaults, /*cb=*/nullptr, /*allow_exceptions=*/true,
                                           /*ignore_comments=*/false);
    return parsed;
}

Json defaultObject(const char* typeName)
{
    if (typeName == nullptr)
        throw Json::out_of_range::create(403, "key '' not found", nullptr);
    return parsedModelDefaults().at(std::string_view(typeName));
}

} // namespace tavlo::gp
