// The facts of `tessel-image info` as members of a JSON object: "size", "kind" and one object
// named after the kind with what the walk found.
#pragma once

#include "common/json_writer.h"
#include "tools/image_builder/image_facts.h"

namespace imgb {

void WriteImageFacts(JsonWriter* out, const ImageFacts& facts);

}  // namespace imgb
