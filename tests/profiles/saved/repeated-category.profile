<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>Video</id>
   <label>Video rows</label>
   <help>About Video</help>
   <int type="1">
    <id>A</id>
    <label>A caption</label>
    <help>A help</help>
    <default>1</default>
    <value>1</value>
   </int>
   <int type="1">
    <id>C</id>
    <label>C caption</label>
    <help>C help</help>
    <default>3</default>
    <value>3</value>
   </int>
  </category>
  <category type="1">
   <id>Audio</id>
   <label>Audio rows</label>
   <help>About Audio</help>
   <int type="1">
    <id>B</id>
    <label>B caption</label>
    <help>B help</help>
    <default>2</default>
    <value>2</value>
   </int>
  </category>
 </page>
</profile>
