// The server's side of a PulseAudio client library's first two requests, as a stand-in server of a test's
// answers them: enough for the library to count the server as one that answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace no_sound_device {

inline bool ReadFully(int fd, unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t got = read(fd, bytes, count);
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

inline std::uint32_t BigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void PutWord(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Its protocol version to the library's credentials, then the client's index to its name. A packet is a
// descriptor of five big-endian words (the length of what follows, the channel, all ones for requests, three
// more), then tagged values: 'L' and a big-endian word for the request, its tag, and each word of the reply.
// Then holds the connection open until the library lets go: closed at once, it would see the end before it
// saw the answer.
inline void AnswerFirstRequests(int connection) {
    constexpr std::uint32_t Auth = 8, SetClientName = 9, Reply = 2, Version = 32, ClientIndex = 0;
    for (const std::uint32_t request : {Auth, SetClientName}) {
        unsigned char descriptor[20];
        if (!ReadFully(connection, descriptor, sizeof descriptor)) return;
        const std::uint32_t length = BigEndian(descriptor);
        if (length < 10 || length > 65536) return;
        std::vector<unsigned char> body(length);
        if (!ReadFully(connection, body.data(), length) || body[0] != 'L' || body[5] != 'L' ||
            BigEndian(&body[1]) != request)
            return;
        std::string reply;
        for (const std::uint32_t word :
             {Reply, BigEndian(&body[6]), request == Auth ? Version : ClientIndex}) {
            reply += 'L';
            PutWord(reply, word);
        }
        std::string packet;
        for (const std::uint32_t word : {static_cast<std::uint32_t>(reply.size()), 0xFFFFFFFFu, 0u, 0u, 0u})
            PutWord(packet, word);
        packet += reply;
        // A client gone meanwhile fails the send, and ends nothing of the test's.
        if (send(connection, packet.data(), packet.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(packet.size()))
            return;
    }
    unsigned char rest[256];
    while (read(connection, rest, sizeof rest) > 0) {
    }
}

} // namespace no_sound_device
