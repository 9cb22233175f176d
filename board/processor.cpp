/*
 * Wraps a Unicorn engine set up as a big-endian MIPS32 processor, and passes the result of its
 * calls through check().
 */
#include "board/processor.h"

#include "image/text.h"

Processor::Processor() {
    uc_engine* engine = nullptr;
    check(
        uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine));
    // Owned from here on, so the engine is closed even if the next check throws.
    engine_.reset(engine);
    check(uc_ctl_set_cpu_model(engine, UC_CPU_MIPS32_24KC));
}

uint32_t Processor::get(uint32_t number) const {
    uint32_t value = 0;
    // Unicorn numbers the general registers consecutively, so 29 added to the first gives sp.
    check(uc_reg_read(engine(), static_cast<int>(UC_MIPS_REG_0 + number), &value));
    return value;
}

void Processor::set(uint32_t number, uint32_t value) {
    check(uc_reg_write(engine_.get(), static_cast<int>(UC_MIPS_REG_0 + number), &value));
}

uint32_t Processor::pc() const {
    uint32_t value = 0;
    check(uc_reg_read(engine(), UC_MIPS_REG_PC, &value));
    return value;
}

void Processor::check(uc_err error) {
    if (error != UC_ERR_OK) {
        fail("the emulator failed: ", uc_strerror(error));
    }
}
