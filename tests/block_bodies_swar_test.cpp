// The same tests with the SWAR body, which builds without SIMD take, so that
// every machine checks it beside its own body. The reader's headers compile
// here under a namespace of their own: the inline functions of both bodies
// then live side by side in one program.
#include "test_support.h"

#ifndef XMLMIN_NO_SIMD
#define XMLMIN_NO_SIMD
#endif
#define xmlmin xmlmin_swar
#define BODY_SUITE(name) name##Swar

#include "block_bodies.h"
