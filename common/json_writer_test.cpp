#include "common/json_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, CommasFollowTheNesting) {
    JsonWriter inner;
    inner.BeginObject();
    inner.Key("b");
    inner.Number(-2);
    inner.Key("c");
    inner.Null();
    inner.EndObject();
    JsonWriter empty;
    empty.BeginObject();
    empty.EndObject();

    JsonWriter out;
    out.BeginObject();
    out.Key("a");
    out.BeginArray();
    out.BeginArray();
    out.EndArray();
    out.BeginObject();
    out.EndObject();
    out.Bool(true);
    out.EndArray();
    out.Members(empty);
    out.Members(inner);
    out.Key("d");
    out.Value(inner);
    out.Key("e");
    out.Number(4294967295);
    out.EndObject();
    EXPECT_EQ(R"({"a":[[],{},true],"b":-2,"c":null,"d":{"b":-2,"c":null},"e":4294967295})",
              out.text());
}

TEST(JsonWriter, TextOutsidePrintableAsciiIsEscaped) {
    JsonWriter out;
    const char text[] = "\tq\"\\\n\r\x01\x7f\xe9 ok";
    out.String(text, sizeof text - 1);
    EXPECT_EQ(R"("\tq\"\\\n\r\u0001\u007f\u00e9 ok")", out.text());
    JsonWriter zero;
    zero.String("a\0b", 3);
    EXPECT_EQ(R"("a\u0000b")", zero.text());
}

}  // namespace
