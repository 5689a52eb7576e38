// The emulator's text script: one instruction per line, '#' starts a comment.
// The syntax is described in docs/transport.md.
#include "PrinterEmulator.h"

#include <cstdlib>
#include <sstream>

namespace emu {

namespace {

// Succeeds only when the whole word is a number in the given base; base 0 accepts decimal, a 0x
// prefix for hex and a leading 0 for octal.
bool Number(const std::string& text, int base, unsigned long* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *out = std::strtoul(text.c_str(), &end, base);
    return end != nullptr && *end == '\0';
}

// Reads answer items from words[i..]: "data HEX..." (flag 0x50 with the given
// default identifier), "packet FLAG ID HEX...", "raw HEX..."; options
// "delay MS", "split AT" and "continue AT[,AT...]" may come first. "hold"
// among the items holds the items after it (the model's reply too when it
// stands before "model") until the test releases them.
bool ParseAnswer(const std::vector<std::string>& words, size_t i, uint32_t defaultId, bool haveDefault,
                 Answer* answer, std::string* error)
{
    // Options may repeat, the last one winning; an option word that is the line's last word falls
    // through to the item loop and is reported as an unknown answer item.
    while (i + 1 < words.size() && (words[i] == "delay" || words[i] == "split" || words[i] == "continue")) {
        // "continue" takes increasing data offsets separated by commas.
        std::vector<unsigned long> values;
        std::istringstream list(words[i + 1]);
        for (std::string item; std::getline(list, item, ',');) {
            unsigned long v;
            // "continue" offsets must strictly rise: "10,20" passes, while "20,10" and "10,10"
            // fail.
            if (!Number(item, 10, &v) || (!values.empty() && v <= values.back())) {
                *error = "bad number '" + words[i + 1] + "'";
                return false;
            }
            values.push_back(v);
        }
        // getline yields no empty item for a trailing comma, so "10," would pass the loop and is
        // rejected here; "delay" and "split" take exactly one value.
        if (values.empty() || words[i + 1].back() == ',' || (words[i] != "continue" && values.size() != 1)) {
            *error = "bad number '" + words[i + 1] + "'";
            return false;
        }
        if (words[i] == "delay")
            answer->delayMs = static_cast<unsigned>(values[0]);
        else if (words[i] == "split")
            answer->splitAt = static_cast<int>(values[0]);
        else
            answer->continueAt.assign(values.begin(), values.end());
        i += 2;
    }
    if (i >= words.size()) {
        *error = "missing answer";
        return false;
    }
    // Byte lists end at the next item keyword, which lets several items share one line.
    auto isItem = [](const std::string& w) {
        return w == "packet" || w == "data" || w == "raw" || w == "dsa" || w == "model" || w == "hold";
    };
    while (i < words.size()) {
        const std::string kind = words[i++];
        // Defaults frame a "data" item with flag 0x50 and the line's command identifier; "packet"
        // overrides both.
        uint8_t flag = 0x50;
        uint32_t id = defaultId;
        if (kind == "model") {
            // The model's reply comes first, whatever its place in the line.
            if (!haveDefault || answer->model) {
                *error = "'model' belongs once in a 'reply' line";
                return false;
            }
            // Held before the model's reply, which leaves first, the items
            // before "hold" would leave held as well, or the reply torn:
            // "hold" stands first then.
            if (answer->holdAt != SIZE_MAX && answer->holdAt > 0) {
                *error = "'hold' before 'model' holds the whole reply; no item belongs before it";
                return false;
            }
            answer->model = true;
            continue;
        }
        if (kind == "hold") {
            // Options come first, so a "split" option has already set splitAt when "hold" is
            // reached.
            if (answer->holdAt != SIZE_MAX || answer->splitAt >= 0) {
                *error = "'hold' belongs once in a line, without 'split'";
                return false;
            }
            // holdAt is the byte offset in answer->bytes where holding starts; everything appended
            // afterwards lies past it.
            answer->holdAt = answer->bytes.size();
            // With "hold" before "model", the model's reply, which is sent first, is held too.
            answer->holdModel = !answer->model;
            continue;
        }
        if (kind == "dsa") {
            unsigned long status;
            // The status is hexadecimal and at most 0xFFFF; the alert bytes are appended as they
            // are, without a Packet frame.
            if (i >= words.size() || !Number(words[i], 16, &status) || status > 0xFFFF) {
                *error = "dsa needs a 16-bit status";
                return false;
            }
            ++i;
            const Bytes alert = PrinterEmulator::DsaAlert(static_cast<unsigned>(status));
            answer->bytes.insert(answer->bytes.end(), alert.begin(), alert.end());
            continue;
        }
        if (kind == "packet") {
            unsigned long f, d;
            // Flag and identifier are both hexadecimal words.
            if (i + 1 >= words.size() || !Number(words[i], 16, &f) || !Number(words[i + 1], 16, &d)) {
                *error = "packet needs a flag and an identifier";
                return false;
            }
            flag = static_cast<uint8_t>(f);
            id = static_cast<uint32_t>(d);
            i += 2;
        } else if (kind == "data") {
            if (!haveDefault) {
                *error = "'data' needs a command identifier; use 'packet'";
                return false;
            }
        } else if (kind != "raw") {
            *error = "unknown answer item '" + kind + "'";
            return false;
        }
        Bytes bytes;
        while (i < words.size() && !isItem(words[i])) {
            unsigned long b;
            if (!Number(words[i], 16, &b) || b > 0xFF) {
                *error = "bad byte '" + words[i] + "'";
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(b));
            ++i;
        }
        // "raw" bytes go out unframed; "data" and "packet" bytes are wrapped by Packet, so "data"
        // with no bytes still gives a packet with an empty payload.
        const Bytes item = kind == "raw" ? bytes : PrinterEmulator::Packet(flag, id, bytes);
        answer->bytes.insert(answer->bytes.end(), item.begin(), item.end());
    }
    return true;
}

} // namespace

// Each instruction takes effect as soon as its line parses, so lines before a failing line stay
// applied; the error names the failing line's number.
bool PrinterEmulator::loadScript(const std::string& text, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string message;
    // error may be null; the caller then only learns that loading failed.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // A '#' anywhere cuts the rest of the line, so a blank or comment-only line yields no
        // words and is skipped.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        unsigned long v = 0;
        // "stall" replaces the default plan with a fresh one whose only setting is withhold.
        if (w[0] == "stall" && w.size() == 1) {
            AckPlan plan;
            plan.withhold = true;
            setDefaultAck(plan);
        } else if (w[0] == "ack" && w.size() >= 3) {
            // ack N|* ok|withhold|hold|refuse|misnumber | delay MS | busy K [every MS] | split AT |
            //       also copy|previous|next
            const bool all = w[1] == "*";
            unsigned long n = 0;
            // Packet numbers count from 1; "*" edits the default plan instead.
            if (!all && (!Number(w[1], 10, &n) || n == 0))
                return fail("bad packet number '" + w[1] + "'");
            AckPlan plan;
            {
                // Starting from the packet's current plan, or the default for a packet without
                // one, lets ack lines accumulate: "ack 3 delay 50" then "ack 3 refuse" gives
                // packet 3 both.
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                auto found = acks_.find(n);
                plan = all ? defaultAck_ : (found != acks_.end() ? found->second : defaultAck_);
            }
            const std::string& what = w[2];
            if (what == "ok" && w.size() == 3) {
                // "ok" drops every earlier setting for that packet.
                plan = AckPlan();
            } else if (what == "withhold" && w.size() == 3) {
                plan.withhold = true;
            } else if (what == "hold" && w.size() == 3) {
                plan.hold = true;
            } else if (what == "refuse" && w.size() == 3) {
                plan.refuse = true;
            } else if (what == "misnumber" && w.size() == 3) {
                plan.misnumber = true;
            } else if (what == "delay" && w.size() == 4 && Number(w[3], 10, &v)) {
                plan.delayMs = static_cast<unsigned>(v);
            } else if (what == "also" && w.size() == 4 &&
                       (w[3] == "copy" || w[3] == "previous" || w[3] == "next")) {
                plan.also = w[3] == "copy" ? AckPlan::COPY : w[3] == "previous" ? AckPlan::PREVIOUS : AckPlan::NEXT;
            } else if (what == "split" && w.size() == 4 && Number(w[3], 10, &v)) {
                plan.splitAt = static_cast<int>(v);
            } else if (what == "busy" && (w.size() == 4 || w.size() == 6) && Number(w[3], 10, &v)) {
                plan.busy = static_cast<unsigned>(v);
                unsigned long every = 0;
                // The interval is 0 when "every MS" is absent.
                if (w.size() == 6 && (w[4] != "every" || !Number(w[5], 10, &every)))
                    return fail("expected 'every MS'");
                plan.busyEveryMs = static_cast<unsigned>(every);
            } else {
                return fail("bad ack instruction");
            }
            // A held acknowledgement is one write: with none at all, or with
            // busy alerts written apart, there is nothing to hold it in.
            if (plan.hold && (plan.withhold || (plan.busy > 0 && plan.busyEveryMs > 0)))
                return fail("'hold' holds the acknowledgement with its busy alerts in one write: not with "
                            "'withhold' (or 'stall') nor with 'busy K every MS'");
            if (all)
                setDefaultAck(plan);
            else
                setAck(n, plan);
        } else if (w[0] == "reply" && w.size() >= 3) {
            // reply ID none | reply ID [delay MS] [split AT] items...
            if (!Number(w[1], 16, &v))
                return fail("bad identifier '" + w[1] + "'");
            const uint32_t id = static_cast<uint32_t>(v);
            // "none" registers an empty answer list for the identifier.
            if (w[2] == "none" && w.size() == 3) {
                addReply(id, {});
                continue;
            }
            Answer a;
            // Parsing starts after the identifier, which becomes the default for "data" items and
            // allows "model".
            if (!ParseAnswer(w, 2, id, true, &a, &message))
                return fail(message);
            addReply(id, {a});
        } else if (w[0] == "send" && w.size() >= 4) {
            // send after-packet N items... | send after-command ID items...
            unsigned long key;
            const bool packet = w[1] == "after-packet";
            if (!(packet || w[1] == "after-command") || !Number(w[2], packet ? 10 : 16, &key))
                return fail("expected 'after-packet N' or 'after-command ID'");
            Answer a;
            // After a packet there is no command identifier, so "data" and "model" are rejected;
            // after a command its hexadecimal identifier is the default.
            if (!ParseAnswer(w, 3, packet ? 0 : static_cast<uint32_t>(key), !packet, &a, &message))
                return fail(message);
            if (packet)
                sendAfterPacket(key, a);
            else
                sendAfterCommand(static_cast<uint32_t>(key), a);
        } else if (w[0] == "set" && w.size() >= 3) {
            // set [after-packet N | after-command ID] FIELD VALUE [for K]
            size_t i = 1;
            int when = 0;   // 0 now, 1 after a packet, 2 after a command
            unsigned long key = 0;
            // The packet number is decimal and the command identifier hexadecimal; the field name
            // then starts at word 3.
            if (w[1] == "after-packet" || w[1] == "after-command") {
                when = w[1] == "after-packet" ? 1 : 2;
                if (w.size() < 4 || !Number(w[2], when == 1 ? 10 : 16, &key))
                    return fail("expected 'after-packet N' or 'after-command ID'");
                i = 3;
            }
            unsigned long value = 0, count = 0;
            // The value uses base 0, so "255", "0xFF" and "0377" are the same value.
            if (i + 1 >= w.size() || !PrinterModel::IsField(w[i]))
                return fail("unknown field '" + (i < w.size() ? w[i] : std::string()) + "'");
            if (!Number(w[i + 1], 0, &value))
                return fail("bad value '" + w[i + 1] + "'");
            // A trailing "for K" must be exactly two words with K above 0; without it count stays
            // 0, e.g. "set FIELD 5 for 3" passes 5 and 3.
            if (i + 2 < w.size() && !(i + 4 == w.size() && w[i + 2] == "for" && Number(w[i + 3], 10, &count) &&
                                      count > 0))
                return fail("expected 'for N' after the value");
            const unsigned v32 = static_cast<unsigned>(value), n = static_cast<unsigned>(count);
            if (when == 0)
                setField(w[i], v32, n);
            else if (when == 1)
                setFieldAfterPacket(key, w[i], v32, n);
            else
                setFieldAfterCommand(static_cast<uint32_t>(key), w[i], v32, n);
        } else if (w[0] == "silent" && (w.size() == 1 || (w.size() == 3 && w[1] == "after-packet" &&
                                                          Number(w[2], 10, &v) && v > 0))) {
            // Alone, "silent" takes effect now; with "after-packet N", N must be at least 1.
            if (w.size() == 1)
                setSilent(true);
            else
                silenceAfterPacket(v);
        } else if (w[0] == "close-back-channel" && w.size() == 3 && w[1] == "after-packet" &&
                   Number(w[2], 10, &v)) {
            closeBackChannelAfterPacket(v);
        } else if (w[0] == "expect-padding" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            // Only "on" and "off" are accepted.
            setExpectPadding(w[1] == "on");
        } else {
            // Known words with a wrong word count also end here.
            return fail("unknown instruction '" + w[0] + "'");
        }
    }
    return true;
}

} // namespace emu
