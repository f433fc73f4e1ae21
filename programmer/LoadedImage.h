#pragma once

#include "coff/CWordImage.h"
#include "programmer/RunRecord.h"

// The user's file as a run loaded it: its word image and the facts a record names it by (size,
// SHA-256), both made from the same bytes, read once.
struct LoadedImage {
  CWordImage words;
  ImageFacts facts;
};
