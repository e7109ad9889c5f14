# tessel's layers: each folder and the folders whose headers its files may include.
set(LAYERS
    "facts:facts"
    "base:base"
    "pal:pal"
    "adapters:adapters,pal,base,facts"
    "images:images,adapters,pal,base,facts"
    "frontend:frontend,images,adapters,pal,base,facts"
    # Beside the layers: the controller emulator implements the platform's system-call seam.
    "emulator:emulator,pal,facts")
# Tests may also drive the emulator, which stands in for the kernel.
set(TESTS_MAY_USE emulator)
