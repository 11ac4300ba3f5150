// Built only to make the test binaries' precompiled header (cmake/KestrunePch.cmake): an
// executable, so that its header is made with the flags of an executable.
int main()
{
    return 0;
}
