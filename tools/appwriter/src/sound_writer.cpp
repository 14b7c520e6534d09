/*
 * Writes sound files into byte buffers. WriteWav builds a PCM RIFF/WAVE file from interleaved
 * 16-bit samples, which ToneSamples can produce as a sine tone. WriteMidi turns notes into a
 * one-track format-0 MIDI file. It collects timed events, sorts them by tick and by kind, and
 * writes them as delta times after a tempo meta event. The helpers write the big-endian and
 * variable-length numbers the MIDI layout uses.
 */
#include "appwriter/sound_writer.h"

#include "appwriter/byte_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vtrformat;

namespace appwriter {

namespace {

constexpr std::uint8_t NoteOn = 0x90;
constexpr std::uint8_t NoteOff = 0x80;
constexpr std::uint8_t ProgramChange = 0xC0;

// Splits v into 7-bit groups and writes them most significant first, with the high bit set on all
// but the last. For example, 200 becomes groups 0x48 and 0x01 and is written as 0x81 0x48. Zero
// still writes one byte 0x00.
void VariableLength(ByteWriter& w, std::uint32_t v) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0)
        w.U8(static_cast<std::uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

// Most significant byte first, as MIDI headers need.
void U32BE(ByteWriter& w, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        w.U8(static_cast<std::uint8_t>(v >> shift));
}

struct Event {
    std::uint32_t tick;
    // Program changes use 0, note-offs 1 and note-ons 2, so at one tick a program change precedes
    // an off, and an off precedes an on.
    int order; // offs before ons at the same tick
    std::uint8_t status, a, b;
};

} // namespace

Bytes WriteWav(const WavDesc& wav) {
    const std::uint32_t bytesPerSample = wav.bits / 8;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(wav.samples.size()) * bytesPerSample;
    // For example, 2 channels at 16 bits give a block of 4, and a byte rate of rate times 4.
    const std::uint16_t block = static_cast<std::uint16_t>(wav.channels * bytesPerSample);
    ByteWriter w;
    w.Bytes(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
    // The RIFF size counts the pad byte added for odd data, while the data chunk size below does
    // not.
    w.U32(36 + dataBytes + (dataBytes & 1));
    w.Bytes(std::vector<std::uint8_t>{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    w.U32(16);
    w.U16(1);
    w.U16(wav.channels);
    w.U32(wav.rate);
    w.U32(wav.rate * block);
    w.U16(block);
    w.U16(wav.bits);
    w.Bytes(std::vector<std::uint8_t>{'d', 'a', 't', 'a'});
    w.U32(dataBytes);
    for (std::int16_t s : wav.samples) {
        if (wav.bits == 8)
            w.U8(static_cast<std::uint8_t>((s >> 8) + 128));
        else
            w.U16(static_cast<std::uint16_t>(s));
    }
    if (dataBytes & 1) w.U8(0);
    return w.Take();
}

// Every channel of a frame gets the same rounded sine value, interleaved frame by frame.
std::vector<std::int16_t> ToneSamples(std::uint32_t rate, std::uint16_t channels, double frequency,
                                      std::int16_t amplitude, std::size_t frames) {
    std::vector<std::int16_t> samples;
    samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v =
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
        for (std::uint16_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
    return samples;
}

Bytes WriteMidi(const MidiDesc& midi) {
    std::vector<Event> events;
    std::vector<bool> programmed(16, false);
    for (const MidiNote& n : midi.notes) {
        const auto channel = static_cast<std::uint8_t>(n.channel & 0x0F);
        // A channel's program change is added once, at tick 0, when a note first uses that
        // channel.
        if (!programmed[channel]) {
            programmed[channel] = true;
            events.push_back({0, 0, static_cast<std::uint8_t>(ProgramChange | channel), midi.program, 0});
        }
        events.push_back({n.start, 2, static_cast<std::uint8_t>(NoteOn | channel), n.key, n.velocity});
        events.push_back({n.start + n.length, 1, static_cast<std::uint8_t>(NoteOff | channel), n.key, 0});
    }
    // The stable sort keeps insertion order among events with the same tick and order.
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.tick != y.tick ? x.tick < y.tick : x.order < y.order;
    });
    ByteWriter track;
    // Tempo first.
    track.U8(0);
    // A set-tempo meta event carries three bytes: the low 24 bits of tempo, high byte first.
    track.Bytes(std::vector<std::uint8_t>{0xFF, 0x51, 0x03});
    track.U8(static_cast<std::uint8_t>(midi.tempo >> 16));
    track.U8(static_cast<std::uint8_t>(midi.tempo >> 8));
    track.U8(static_cast<std::uint8_t>(midi.tempo));
    std::uint32_t at = 0;
    for (const Event& e : events) {
        // Each time is written as the difference from the previous event, and the sort above keeps
        // it from going negative.
        VariableLength(track, e.tick - at);
        at = e.tick;
        track.U8(e.status);
        track.U8(e.a);
        // A program change carries one data byte, while notes carry two.
        if ((e.status & 0xF0) != ProgramChange) track.U8(e.b);
    }
    track.U8(0);
    track.Bytes(std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    ByteWriter w;
    w.Bytes(std::vector<std::uint8_t>{'M', 'T', 'h', 'd'});
    U32BE(w, 6);
    w.U8(0);
    w.U8(0); // format 0
    w.U8(0);
    w.U8(1); // one track
    w.U8(static_cast<std::uint8_t>(midi.division >> 8));
    w.U8(static_cast<std::uint8_t>(midi.division));
    w.Bytes(std::vector<std::uint8_t>{'M', 'T', 'r', 'k'});
    U32BE(w, static_cast<std::uint32_t>(track.Size()));
    w.Bytes(track.Data());
    return w.Take();
}

} // namespace appwriter
