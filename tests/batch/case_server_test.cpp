// The messages between the batch and its case servers: every kind survives
// the channel exactly, in whatever pieces it arrives, and bytes that are no
// message are told for what they are.
#include "case_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace fsf::batch {
namespace {

TEST(CaseServerMessages, EveryKindSurvivesTheChannelInAnyPieces) {
    const std::vector<Message> sent = {
        {Message::Kind::settings, 0, std::string("fork\0\0/x\0/y", 11)},
        {Message::Kind::run, 7, std::string(400, '\xe9')},
        {Message::Kind::results, 0xfedcba9876543210u, "r"},
        {Message::Kind::failure, 9, "the library is missing"},
        {Message::Kind::not_fresh, 0, ""},
        {Message::Kind::ready, 0, ""},
    };
    std::string stream;
    for (const Message& m : sent) stream += message_bytes(m);
    // Byte by byte: no message before it is whole, each once it is.
    std::string buffer;
    std::vector<Message> got;
    for (char byte : stream) {
        buffer += byte;
        for (Taken t = take_message(buffer); !t || *t; t = take_message(buffer)) {
            ASSERT_TRUE(t) << reason_of(t);
            got.push_back(**t);
        }
    }
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(got[k].kind, sent[k].kind) << k;
        EXPECT_EQ(got[k].id, sent[k].id) << k;
        EXPECT_EQ(got[k].body, sent[k].body) << k;
    }
}

TEST(CaseServerMessages, BytesThatAreNoMessageAreToldAsTheLibrarysWriting) {
    const Message ok{Message::Kind::failure, 1, "x"};
    std::string long_body = message_bytes(ok);
    long_body[15] = '\x7f';  // a length past any message
    std::string unknown_kind = message_bytes(ok);
    unknown_kind[3] = 'Z';
    for (std::string buffer : {std::string("junk\n"), std::string("G"), unknown_kind, long_body,
                               "junk before" + message_bytes(ok)}) {
        const std::string shown = buffer.substr(0, 5);
        Taken t = take_message(buffer);
        ASSERT_FALSE(t) << shown;
        EXPECT_TRUE(reason_of(t).starts_with("the library wrote on the answer channel: "))
            << reason_of(t);
    }
    // The start of a message is no junk yet.
    std::string start = message_bytes(ok).substr(0, 2);
    Taken incomplete = take_message(start);
    ASSERT_TRUE(incomplete);
    EXPECT_FALSE(*incomplete);
}

TEST(CaseServerMessages, SettingsCasesAndResultsComeBackExactly) {
    ServerSettings s{Isolation::reload, 32, "/lib dir/libZ\xe9.so", "/tmp/a,b\nc", "/tmp/full", 5};
    std::optional<ServerSettings> back = settings_from_body(settings_body(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->isolation, s.isolation);
    EXPECT_EQ(back->cases, 32u);
    EXPECT_EQ(back->copies_ahead, 5u);
    EXPECT_EQ(back->library, s.library);
    EXPECT_EQ(back->scratch_dir, s.scratch_dir);
    EXPECT_EQ(back->fallback_dir, s.fallback_dir);
    // No library named: the one beside the program; no fallback: none.
    s.library.clear();
    s.fallback_dir.clear();
    EXPECT_TRUE(settings_from_body(settings_body(s))->library.empty());
    EXPECT_TRUE(settings_from_body(settings_body(s))->fallback_dir.empty());
    EXPECT_FALSE(
        settings_from_body("thread\0"
                           "0\0\0/tmp"));
    EXPECT_FALSE(settings_from_body(""));

    CalculationCase c;
    c.CMODE = -7;
    c.D_YN = 1;
    c.B_DIST = 250;
    c.PAR4 = 0.1 + 0.2;  // no short decimal: it must come back bit for bit
    c.set(Field::TX_P, "\x01\xff\n0.5");
    auto decoded = case_from_body(case_body(c));
    ASSERT_TRUE(decoded) << reason_of(decoded);
    const CalculationCase& d = *decoded;
    EXPECT_EQ(d.CMODE, -7);
    EXPECT_EQ(d.D_YN, 1);
    EXPECT_EQ(d.B_DIST, 250);
    EXPECT_EQ(std::memcmp(&d.PAR4, &c.PAR4, sizeof c.PAR4), 0);
    for (const FieldDefinition& f : field_definitions()) EXPECT_EQ(d.get(f.field), c.get(f.field));
    const std::string body = case_body(c);
    EXPECT_FALSE(case_from_body(body.substr(0, body.size() - 1)));
    EXPECT_FALSE(case_from_body(body + "x"));

    CalculationResults r;
    r.cells.FS = std::nextafter(40.0f, 41.0f);
    r.cells.BORDIS = -0.0;
    r.cells.ERR_VALUE = 1024;
    r.INTSTR = std::string(kRecordLength, 'T');
    std::optional<CalculationResults> rb = results_from_body(results_body(r));
    ASSERT_TRUE(rb);
    EXPECT_EQ(std::memcmp(&rb->cells, &r.cells, sizeof r.cells), 0);
    EXPECT_EQ(rb->INTSTR, r.INTSTR);
    EXPECT_FALSE(results_from_body(results_body(r).substr(1)));
}

}  // namespace
}  // namespace fsf::batch
