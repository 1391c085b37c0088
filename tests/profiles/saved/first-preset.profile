<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>C</id>
   <label>C rows</label>
   <help>About C</help>
   <preset type="2" nooverwrite="1"/>
   <int type="1">
    <id>Between</id>
    <label>Between caption</label>
    <help>Between help</help>
    <default>1</default>
    <value>1</value>
   </int>
  </category>
 </page>
</profile>
