// JSON text for the machine-readable output: values are appended in order, and the writer puts
// the commas, quotes and escapes where they belong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class JsonWriter {
  public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The name of the next member of the object being written.
    void Key(const char* key);

    // Bytes outside printable ASCII are escaped as \u00XX, so any text a controller hands back
    // still makes a valid document.
    void String(const char* text);
    void String(const char* text, size_t length);
    void Number(int64_t value);
    void Bool(bool value);
    void Null();

    // The members of another object (written with BeginObject ... EndObject) as members of the
    // object being written here.
    void Members(const JsonWriter& object);
    // Another writer's whole value (an object or an array) as the next value here.
    void Value(const JsonWriter& value);

    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

  private:
    static constexpr int kMaxDepth = 16;
    void Separate();
    void Open(char bracket);
    void Close(char bracket);

    std::string text_;
    int depth_ = 0;
    // Per depth: whether the container already holds a value, so the next one needs a comma.
    bool filled_[kMaxDepth + 1] = {};
    bool afterKey_ = false;
};
