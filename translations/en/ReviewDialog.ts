<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>ReviewDialog</name>
    <message numerus="yes">
        <source>%n files · {new} to copy · {size} required</source>
        <translation>
            <numerusform>%n file · {new} to copy · {size} required</numerusform>
            <numerusform>%n files · {new} to copy · {size} required</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files cannot be read and are not part of this plan (for example the drive is not connected):</source>
        <translation>
            <numerusform>%n file cannot be read and is not part of this plan (for example the drive is not connected):</numerusform>
            <numerusform>%n files cannot be read and are not part of this plan (for example the drive is not connected):</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Start backup copies %n new files to the destination, reads each copy back and checks it by SHA-256 checksum, then writes the inventory of this version. Your originals are never changed and nothing on the destination is deleted.</source>
        <translation>
            <numerusform>Start backup copies %n new file to the destination, reads each copy back and checks it by SHA-256 checksum, then writes the inventory of this version. Your originals are never changed and nothing on the destination is deleted.</numerusform>
            <numerusform>Start backup copies %n new files to the destination, reads each copy back and checks it by SHA-256 checksum, then writes the inventory of this version. Your originals are never changed and nothing on the destination is deleted.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files already on the destination are reused without being read again, because their last verification still matches. Check integrity reads all of them.</source>
        <translation>
            <numerusform>%n file already on the destination is reused without being read again, because its last verification still matches. Check integrity reads it.</numerusform>
            <numerusform>%n files already on the destination are reused without being read again, because their last verification still matches. Check integrity reads all of them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %n more files</source>
        <translation>
            <numerusform>… and %n more file</numerusform>
            <numerusform>… and %n more files</numerusform>
        </translation>
    </message>
</context>
</TS>
