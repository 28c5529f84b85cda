// The encodings of form values: base64 in the URL's alphabet without padding.
#include "engine/form_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(FormEncoding, Base64UrlFollowsTheUrlAlphabetWithoutPadding) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "-_8"},  // '+' and '/' of the plain alphabet
        {"\xff\xfe\xfd", "__79"},
        {std::string("\0\0\0\0", 4), "AAAAAA"},
    };
    for (const auto& c : cases) {
        const std::string got =
            engine::base64Url(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(got, c.text) << c.bytes.size() << " bytes";
        EXPECT_EQ(engine::percentEncode(got), got) << "a form value as it is";
    }
}

}  // namespace
