// The compressed kernel, byte for byte. The build names the file.

        .section .payload, "a", @progbits
        .incbin PAYLOAD_FILE
