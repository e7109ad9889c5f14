# tessel's layers: each folder and the folders whose headers its files may include.
set(LAYERS
    "facts:facts"
    "base:base"
    "pal:pal,facts"
    "adapters:adapters,pal,base,facts"
    "images:images,adapters,pal,base,facts"
    "frontend:frontend,images,adapters,pal,base,facts"
    # Beside the layers: the lab format, the controller emulator that plays a lab through the
    # platform's system-call seam, and the capture that writes a lab from a real machine.
    "lab:lab,facts"
    "emulator:emulator,lab,pal,facts"
    "capture:capture,lab,pal,facts")
# Tests may also drive the emulator, which stands in for the kernel, and read its labs.
set(TESTS_MAY_USE emulator lab)
