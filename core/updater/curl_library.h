#pragma once
// libcurl, loaded when the first download starts rather than with the program: with the TLS and
// directory libraries it brings, linking it would add about 13 ms to every start, and most starts
// download nothing.

#include "base/result.h"

#include <curl/curl.h>

namespace vorn {

struct CurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL*);
    char const* (*easy_strerror)(CURLcode);
    void (*easy_cleanup)(CURL*);
};

// The loaded and initialised library; loaded once, from any thread. Fails with a text when the
// system has no usable libcurl.
Result<CurlLibrary const*> curl_library();

}
