<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>CleanupReview</name>
    <message numerus="yes">
        <source>%n versions · Page {page} of {pages}</source>
        <translation>
            <numerusform>%n version · Page {page} of {pages}</numerusform>
            <numerusform>%n versions · Page {page} of {pages}</numerusform>
        </translation>
    </message>
</context>
</TS>
