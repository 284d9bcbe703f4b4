#pragma once
// @short GMime behind one door: start-up once, and who owns each object it hands out.

#include <gmime/gmime.h>

#include <memory>

// GMime's objects are reference counted. A RefGMime owns one reference and drops it
// with g_object_unref; functions whose result GMime keeps (the "transfer none" ones,
// such as g_mime_message_get_from or g_mime_multipart_get_part) give plain pointers
// that live as long as their parent and are never wrapped.
struct DesrefGMime {
    void operator()(void* objeto) const
    {
        if (objeto)
            g_object_unref(objeto);
    }
};
template <typename T> using RefGMime = std::unique_ptr<T, DesrefGMime>;

// Takes a new reference to an object GMime keeps, so it may outlive its parent.
template <typename T> RefGMime<T> retenerGMime(T* objeto)
{
    if (objeto)
        g_object_ref(objeto);
    return RefGMime<T>(objeto);
}

// Starts the library the first time it is needed; later calls do nothing.
void iniciarGMime();
