// libFuzzer target: the file walker behind `tessel-image info`, and both of its writers.
#include <cstddef>
#include <cstdint>

#include "common/json_writer.h"
#include "tools/image_builder/image_builder.h"
#include "tools/image_builder/image_facts.h"
#include "tools/image_builder/image_info_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imgb::DescribeImage(data, size);
    JsonWriter json;
    json.BeginObject();
    imgb::WriteImageFacts(&json, imgb::ReadImageFacts(data, size));
    json.EndObject();
    return 0;
}
