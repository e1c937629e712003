// Sample inputs for the codec tests and benchmarks: text-like, incompressible and
// repetitive bytes, made the same way on every run.
//
// Each call makes a new input and keeps no state: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace felsward::encoding::encodingtest {

// Log-like text: words, numbers and punctuation in lines; compresses well but not
// trivially.
std::string TextLike(std::size_t n, std::uint32_t seed = 1);
// Bytes from a fixed pseudo-random sequence: incompressible.
std::string Random(std::size_t n, std::uint32_t seed = 1);
// A short pattern repeated.
std::string Repetitive(std::size_t n);

struct Sample {
  std::string name;
  std::string data;
};
// Empty, one byte, short text, incompressible and repetitive inputs, and text larger
// than `block` bytes.
std::vector<Sample> Samples(std::size_t block);

}  // namespace felsward::encoding::encodingtest
