<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>StackingPlanPanel</name>
    <message numerus="yes">
        <source>%n assessed subframes are excluded.</source>
        <translation>
            <numerusform>%n assessed subframe is excluded.</numerusform>
            <numerusform>%n assessed subframes are excluded.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subframes have not been assessed.</source>
        <translation>
            <numerusform>%n subframe has not been assessed.</numerusform>
            <numerusform>%n subframes have not been assessed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected subframes were kept by hand.</source>
        <translation>
            <numerusform>%n selected subframe was kept by hand.</numerusform>
            <numerusform>%n selected subframes were kept by hand.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected raw files are not currently reachable.</source>
        <translation>
            <numerusform>%n selected raw file is not currently reachable.</numerusform>
            <numerusform>%n selected raw files are not currently reachable.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n targets not allowed</source>
        <translation>
            <numerusform>%n target not allowed</numerusform>
            <numerusform>%n targets not allowed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n target conflicts</source>
        <translation>
            <numerusform>%n target conflict</numerusform>
            <numerusform>%n target conflicts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unreachable source files</source>
        <translation>
            <numerusform>%n unreachable source file</numerusform>
            <numerusform>%n unreachable source files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n links across volumes</source>
        <translation>
            <numerusform>%n link across volumes</numerusform>
            <numerusform>%n links across volumes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Dry run complete: %n new outputs, {size} required, {free} free.</source>
        <translation>
            <numerusform>Dry run complete: %n new output, {size} required, {free} free.</numerusform>
            <numerusform>Dry run complete: %n new outputs, {size} required, {free} free.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Calibration warning: %n required sets are missing; CORVANE does not substitute them.</source>
        <translation>
            <numerusform>Calibration warning: %n required set is missing; CORVANE does not substitute it.</numerusform>
            <numerusform>Calibration warning: %n required sets are missing; CORVANE does not substitute them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Calibration warning: %n included sets contain fewer frames than recommended.</source>
        <translation>
            <numerusform>Calibration warning: %n included set contains fewer frames than recommended.</numerusform>
            <numerusform>Calibration warning: %n included sets contain fewer frames than recommended.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Create %n verified copies below</source>
        <translation>
            <numerusform>Create %n verified copy below</numerusform>
            <numerusform>Create %n verified copies below</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Create %n hard links below</source>
        <translation>
            <numerusform>Create %n hard link below</numerusform>
            <numerusform>Create %n hard links below</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The reviewed output includes %n matching calibration files.</source>
        <translation>
            <numerusform>The reviewed output includes %n matching calibration file.</numerusform>
            <numerusform>The reviewed output includes %n matching calibration files.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Warning: %n required calibration sets are missing and will not be substituted.</source>
        <translation>
            <numerusform>Warning: %n required calibration set is missing and will not be substituted.</numerusform>
            <numerusform>Warning: %n required calibration sets are missing and will not be substituted.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Warning: %n calibration sets contain fewer frames than recommended.</source>
        <translation>
            <numerusform>Warning: %n calibration set contains fewer frames than recommended.</numerusform>
            <numerusform>Warning: %n calibration sets contain fewer frames than recommended.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output finished with %n failures. The manifest {manifest} records every completed and failed file.</source>
        <translation>
            <numerusform>Output finished with %n failure. The manifest {manifest} records every completed and failed file.</numerusform>
            <numerusform>Output finished with %n failures. The manifest {manifest} records every completed and failed file.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output complete. %n files were created and verified; {manifest} records the run.</source>
        <translation>
            <numerusform>Output complete. %n file was created and verified; {manifest} records the run.</numerusform>
            <numerusform>Output complete. %n files were created and verified; {manifest} records the run.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Removal check complete: %n unchanged output files ({size}) can be removed; {absent} are already absent.</source>
        <translation>
            <numerusform>Removal check complete: %n unchanged output file ({size}) can be removed; {absent} are already absent.</numerusform>
            <numerusform>Removal check complete: %n unchanged output files ({size}) can be removed; {absent} are already absent.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n changed files</source>
        <translation>
            <numerusform>%n changed file</numerusform>
            <numerusform>%n changed files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose raw file is missing</source>
        <translation>
            <numerusform>%n file whose raw file is missing</numerusform>
            <numerusform>%n files whose raw file is missing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose raw file now holds different data</source>
        <translation>
            <numerusform>%n file whose raw file now holds different data</numerusform>
            <numerusform>%n files whose raw file now holds different data</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose raw file could not be checked</source>
        <translation>
            <numerusform>%n file whose raw file could not be checked</numerusform>
            <numerusform>%n files whose raw file could not be checked</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose folder now points to another location</source>
        <translation>
            <numerusform>%n file whose folder now points to another location</numerusform>
            <numerusform>%n files whose folder now points to another location</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unverifiable paths</source>
        <translation>
            <numerusform>%n unverifiable path</numerusform>
            <numerusform>%n unverifiable paths</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Remove %n verified generated files below</source>
        <translation>
            <numerusform>Remove %n verified generated file below</numerusform>
            <numerusform>Remove %n verified generated files below</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n verified files were removed</source>
        <translation>
            <numerusform>%n verified file was removed</numerusform>
            <numerusform>%n verified files were removed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n were kept</source>
        <translation>
            <numerusform>%n was kept</numerusform>
            <numerusform>%n were kept</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output removed: %n generated files were deleted. Raw sources remain unchanged, and the removal manifest records the operation.</source>
        <translation>
            <numerusform>Output removed: %n generated file was deleted. Raw sources remain unchanged, and the removal manifest records the operation.</numerusform>
            <numerusform>Output removed: %n generated files were deleted. Raw sources remain unchanged, and the removal manifest records the operation.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output stopped: %n files were created and verified; {manifest} records them.</source>
        <translation>
            <numerusform>Output stopped: %n file was created and verified; {manifest} records it.</numerusform>
            <numerusform>Output stopped: %n files were created and verified; {manifest} records them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files were not written; check the output again to write them.</source>
        <translation>
            <numerusform>%n file was not written; check the output again to write it.</numerusform>
            <numerusform>%n files were not written; check the output again to write them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that are no longer this output&apos;s were left in place; the removal manifest names them.</source>
        <translation>
            <numerusform>%n file that is no longer this output&apos;s was left in place; the removal manifest names it.</numerusform>
            <numerusform>%n files that are no longer this output&apos;s were left in place; the removal manifest names them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files are no longer this output&apos;s: a later output counts them as its own or another file took their place. They stay.</source>
        <translation>
            <numerusform>%n file is no longer this output&apos;s: a later output counts it as its own or another file took its place. It stays.</numerusform>
            <numerusform>%n files are no longer this output&apos;s: a later output counts them as its own or another file took their place. They stay.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Nothing to remove: %n files are no longer this output&apos;s and stay; the others are already absent.</source>
        <translation>
            <numerusform>Nothing to remove: %n file is no longer this output&apos;s and stays; the others are already absent.</numerusform>
            <numerusform>Nothing to remove: %n files are no longer this output&apos;s and stay; the others are already absent.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{names} and %n more files</source>
        <translation>
            <numerusform>{names} and %n more file</numerusform>
            <numerusform>{names} and %n more files</numerusform>
        </translation>
    </message>
</context>
</TS>
