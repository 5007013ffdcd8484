// Arbitrary texts typed one after another into the boxes of the three data
// forms. Whatever is typed, the checks end, every field keeps exactly its
// width, and one change shows no more messages than its runs can: the run
// itself at most the text's length plus three (a length message, one per
// character, a range message), and a nested run, where the check rewrote its
// box, its own share on top: a coordinate text cut to at most three
// characters (one per character and a range message), or an upper-cased
// letter text (a length and a set message).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "box_checks.h"

namespace {

class CountingMessages : public fsf::Messages {
  public:
    void show(std::string_view) override { ++count; }
    std::size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& listing = fsf::box_listing();
    fsf::CalculationCase c;
    CountingMessages messages;
    std::vector<std::unique_ptr<fsf::MemoryBox>> boxes;
    for (const auto& entry : listing) {
        boxes.push_back(
            std::make_unique<fsf::MemoryBox>(fsf::box_check(entry.form, entry.box, c, messages)));
    }
    // Each piece: one byte choosing the box, then the text up to a 0xFF byte.
    std::size_t i = 0;
    while (i < size) {
        std::size_t which = data[i++] % boxes.size();
        std::string text;
        while (i < size && data[i] != 0xFF) text += static_cast<char>(data[i++]);
        ++i;
        messages.count = 0;
        boxes[which]->set_text(text);
        const std::size_t nested =
            std::max<std::size_t>(std::min<std::size_t>(text.size(), 3) + 1, 2);
        if (messages.count > text.size() + 3 + nested) std::abort();
        for (const auto& d : fsf::field_definitions()) {
            if (c.get(d.field).size() != d.width) std::abort();
        }
        if (c.D_YN != 0 && c.D_YN != 1) std::abort();
    }
    if (c.compose_intstr().size() != 459) std::abort();
    return 0;
}
